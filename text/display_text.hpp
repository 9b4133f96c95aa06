// Names and texts as korumi shows them. A file name or a header text can hold any byte; on
// a terminal a raw ESC, CR or C1 control character would move the cursor, recolour or
// rewrite what is shown, so those are written as backslash escapes instead ("\r", "\t",
// "\n", "\x1b"). Everything else, valid UTF-8 and CP932 text included, stays as it is; a
// backslash stands for itself.
#pragma once

#include <string>
#include <string_view>

namespace korumi::text {

// A file name (or a message holding one) for standard error or the text of `info`: C0
// controls and DEL escaped, C1 controls escaped whether encoded as UTF-8 (U+0080-U+009F)
// or as single bytes 0x80-0x9F outside a UTF-8 sequence.
std::string shown_name(std::string_view bytes);

// CP932 header text in the locale's encoding, its control characters escaped (in CP932
// they are single bytes below 0x20 and 0x7F; no double-byte character contains one).
std::string shown_cp932(std::string_view cp932);

// Whether `bytes` are valid UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_utf8(std::string_view bytes);

// A JSON string (with its quotes) of `bytes`: valid UTF-8 is kept, every byte that is not
// part of a valid sequence becomes U+FFFD, and quotes, backslashes and controls (C0, DEL,
// C1) are escaped, so the result is valid JSON whatever the bytes.
std::string json_string(std::string_view bytes);

// A header text without the blanks that pad its fields, at both ends.
std::string_view trim_blanks(std::string_view text);

// Each byte as two lower-case hex digits.
std::string hex_bytes(std::string_view bytes);

}  // namespace korumi::text
