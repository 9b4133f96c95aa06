// Text in the encoding of the C library's locale (nl_langinfo(CODESET)) and UTF-8, through
// iconv, for the command-line tool. The locale must be set (setlocale) first. Like the
// CP932 conversions, these throw ConversionUnavailable when iconv cannot convert at all.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korumi::text {

// The locale's encoding, as nl_langinfo(CODESET) names it.
std::string locale_codeset();

// A text in the locale's encoding as UTF-8; none when it is no valid text of that encoding.
std::optional<std::string> utf8_from_locale(std::string_view text);

// A UTF-8 text in the locale's encoding, `replacement` for each character the encoding
// cannot hold and for each sequence that is no valid UTF-8 (as many bytes as its first
// byte announces).
std::string locale_from_utf8_lossy(std::string_view utf8, std::string_view replacement = "?");

}  // namespace korumi::text
