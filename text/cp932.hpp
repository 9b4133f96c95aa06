// Text in CP932 (Shift-JIS as Microsoft's code page 932 has it), the encoding of the header
// texts of a MAG file and of the desktop converter's settings file, and its conversion to
// and from UTF-8. Which converter does the work is chosen when building: iconv on Linux,
// the system's code page 932 on Windows, or a table made from iconv's CP932 when the
// target's C library has none (KORUMI_CP932_TABLE).
//
// A converter that cannot be had at all (iconv without a CP932 module) is reported by
// throwing ConversionUnavailable: no conversion ever stands in an empty or unconverted text
// for one it could not make.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korumi::text {

// The system offers no conversion between the two encodings.
class ConversionUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// U+FFFD REPLACEMENT CHARACTER in UTF-8.
inline constexpr std::string_view utf8_replacement = "\xEF\xBF\xBD";

// A CP932 lead byte (0x81-0x9F, 0xE0-0xFC): the first byte of a double-byte character.
// This and cp932_char_size are the library's (korumi/cp932_chars.hpp), by which the header
// texts are cut at whole characters.
bool cp932_is_lead(unsigned char byte);

// Bytes of the CP932 character that starts `rest`: 2 for a lead byte with a byte after it,
// otherwise 1 (0 when `rest` is empty).
std::size_t cp932_char_size(std::string_view rest);

// ASCII letters a-z upper-cased; the second byte of a double-byte character is kept.
std::string cp932_upper_ascii(std::string_view bytes);

// Whether `bytes` are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool utf8_is_valid(std::string_view bytes);

// The CP932 bytes of a UTF-8 text; none when a character has no CP932 form (or the text is
// no valid UTF-8).
std::optional<std::string> cp932_from_utf8(std::string_view utf8);

// The CP932 bytes of a UTF-8 text, `replacement` for each character without a CP932 form
// and for each sequence that is no valid UTF-8 (as many bytes as its first byte announces).
std::string cp932_from_utf8_lossy(std::string_view utf8, std::string_view replacement = "?");

// A CP932 byte string as UTF-8; none when a byte starts no valid character.
std::optional<std::string> utf8_from_cp932(std::string_view cp932);

// A CP932 byte string as UTF-8, `replacement` for each character that is no valid CP932
// (a lead byte takes the byte after it along).
std::string utf8_from_cp932_lossy(std::string_view cp932,
                                  std::string_view replacement = utf8_replacement);

// Whether a UTF-8 text has a CP932 form of at most `max_bytes` bytes (a double-byte
// character counts two).
bool cp932_fits(std::string_view utf8, std::size_t max_bytes);

}  // namespace korumi::text
