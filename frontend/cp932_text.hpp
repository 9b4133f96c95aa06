// Text in the system code page. The header texts and the settings file hold CP932
// (Shift-JIS) byte strings; the widgets show Unicode. The conversions are the text
// module's (cp932.hpp); when the system cannot convert at all they throw
// korumi::text::ConversionUnavailable.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>

namespace wkaprone {

// A CP932 lead byte: the first byte of a double-byte character.
bool Cp932_IsLead(unsigned char byte);

// The CP932 bytes of a text; none when a character has no CP932 form.
std::optional<std::string> Cp932_FromUnicode(const QString& text);

// The CP932 bytes of a text, with "?" for each character that has no CP932 form.
std::string Cp932_FromUnicodeLossy(const QString& text);

// A CP932 byte string as Unicode; a byte that starts no valid character shows as U+FFFD.
QString Cp932_ToUnicode(std::string_view bytes);

// True when the text has a CP932 form of at most max_bytes bytes (a double-byte
// character counts two). A negative max_bytes sets no limit.
bool Cp932_Fits(const QString& text, int max_bytes);

bool Utf8_IsValid(std::string_view bytes);

// UTF-8 bytes to CP932 bytes, "?" for each character without a CP932 form.
std::string Utf8_ToCp932(std::string_view utf8);

// ASCII letters a-z upper-cased; the second byte of a double-byte character is kept.
std::string Cp932_UpperAscii(std::string_view bytes);

}  // namespace wkaprone
