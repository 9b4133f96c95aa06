#include "iconv_converter.hpp"

#include <cerrno>
#include <cstring>

#include "cp932.hpp"

namespace korumi::text {

IconvConverter::IconvConverter(const char* to, const char* from) : cd_(::iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
        throw ConversionUnavailable(std::string("no conversion from ") + from + " to " + to + ": " +
                                    std::strerror(errno));
    }
}

IconvConverter::~IconvConverter() {
    ::iconv_close(cd_);
}

std::size_t IconvConverter::convert(std::string_view in, std::string& out) {
    char buffer[256];
    char* src = const_cast<char*>(in.data());
    std::size_t src_left = in.size();
    for (;;) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t r = ::iconv(cd_, &src, &src_left, &dst, &dst_left);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        // E2BIG: the buffer is full, go on; EILSEQ or EINVAL: stuck at `src`.
        if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    }
    // Back to the initial shift state, so that whatever follows (a replacement, more text)
    // starts from it.
    for (;;) {
        char* dst = buffer;
        std::size_t dst_left = sizeof buffer;
        const std::size_t r = ::iconv(cd_, nullptr, nullptr, &dst, &dst_left);
        out.append(buffer, static_cast<std::size_t>(dst - buffer));
        if (r != static_cast<std::size_t>(-1) || errno != E2BIG) break;
    }
    return in.size() - src_left;
}

}  // namespace korumi::text
