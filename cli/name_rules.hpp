// The rules of Windows names that the tool applies itself: wildcards in operands, the
// names of devices, and the dots and spaces that end a name. Plain text functions, built
// on every system so that the tests of every host hold them; the Windows side of
// system.hpp uses them.
#pragma once

#include <string>
#include <string_view>

namespace korumi::cli {

// The name holds a "*" or a "?", which no Windows name can hold.
bool has_wildcards(std::string_view name);
// `name` is one that `pattern` stands for: "*" any run of characters, "?" exactly one,
// any other character itself. Both are UTF-8 and compared as they are (the caller folds
// the letter case first); a character is a code point, not a byte.
bool wildcard_match(std::string_view pattern, std::string_view name);
// The last part of a name as Windows reads it: without the dots and spaces it ends in
// ("a.bmp." is "a.bmp"); "." and ".." stay as they are.
std::string_view without_trailing_dots(std::string_view last_part);
// The last part of a name is one of the devices that Windows finds under that name in
// every folder: CON, PRN, AUX, NUL, COM1 to COM9 and LPT1 to LPT9 (and the superscript
// digits ¹ ² ³), in any letter case, with any extension ("nul.bmp", "COM9.mag") and with
// spaces or dots before it or at the end ("con .bmp", "aux.").
bool is_device_name(std::string_view last_part);

}  // namespace korumi::cli
