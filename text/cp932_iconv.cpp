/*
 * Each direction opens its own iconv descriptor inside the call, so a missing CP932 module throws
 * from the conversion, not when the codec is fetched.
 */
#include "cp932_iconv.hpp"

#include "iconv_converter.hpp"

namespace korumi::text {

std::size_t IconvCp932Codec::decode(std::string_view cp932, std::string& out) const {
    return IconvConverter("UTF-8", name_.c_str()).convert(cp932, out);
}

std::size_t IconvCp932Codec::encode(std::string_view utf8, std::string& out) const {
    return IconvConverter(name_.c_str(), "UTF-8").convert(utf8, out);
}

const Cp932Codec& iconv_cp932_codec() {
    static const IconvCp932Codec codec;
    return codec;
}

}  // namespace korumi::text
