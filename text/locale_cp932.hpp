// Text between the locale's encoding and CP932 (Shift-JIS), the encoding of the texts in
// a MAG file, through the text module (cp932.hpp, locale_text.hpp). The locale must be set
// (setlocale) first. When the system cannot convert at all, locale_to_cp932 says so in its
// problem; the others throw text::ConversionUnavailable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korumi::text {

struct Cp932Text {
    std::optional<std::string> bytes;  // the text in CP932, when it could be converted
    std::string problem;               // otherwise why not
};

// A text given in the locale's encoding, as CP932 bytes.
Cp932Text locale_to_cp932(std::string_view text);
// CP932 bytes for display in the locale's encoding; what the locale cannot show (and
// bytes that are no CP932) become '?'.
std::string cp932_to_locale(std::string_view bytes);
// CP932 bytes as UTF-8; bytes that are no CP932 become U+FFFD.
std::string cp932_to_utf8(std::string_view bytes);

}  // namespace korumi::text
