// The converters behind cp932.hpp. Each one turns the longest convertible start of a text
// and says how long it was; skipping and replacing what it stopped at is done once for all
// of them in cp932.cpp. The conversions can also be asked of a given converter, so that
// the tests can hold one against another.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korumi::text {

class Cp932Codec {
public:
    virtual ~Cp932Codec() = default;
    // Append the UTF-8 (CP932) form of the longest start of `cp932` (`utf8`) that converts
    // to `out` and return its length in bytes: the whole input, or where the first character
    // that does not convert, or is cut short by the end of the input, begins.
    virtual std::size_t decode(std::string_view cp932, std::string& out) const = 0;
    virtual std::size_t encode(std::string_view utf8, std::string& out) const = 0;
};

// The converter this build uses.
const Cp932Codec& cp932_codec();

// The converters there are (each in the build only where it can be built).
const Cp932Codec& iconv_cp932_codec();
const Cp932Codec& table_cp932_codec();
const Cp932Codec& windows_cp932_codec();

std::optional<std::string> cp932_from_utf8(std::string_view utf8, const Cp932Codec& codec);
std::string cp932_from_utf8_lossy(std::string_view utf8, std::string_view replacement,
                                  const Cp932Codec& codec);
std::optional<std::string> utf8_from_cp932(std::string_view cp932, const Cp932Codec& codec);
std::string utf8_from_cp932_lossy(std::string_view cp932, std::string_view replacement,
                                  const Cp932Codec& codec);

}  // namespace korumi::text
