// The two forms of korumi info's report: lines for people, one JSON array for scripts.
// Texts of a MAG are shown from CP932, without the blanks that pad them; in the lines for
// people their control characters (and those of file names) are backslash escapes, and
// the JSON is valid whatever the bytes of a name (see display_text.hpp). A MAG's screen
// mode (200 lines, 8 colours, digital palette: bits 0 to 2 of screen_mode) is shown as a
// list in the lines for people and as three true/false members in the JSON.
#pragma once

#include <string>
#include <vector>

#include "info_command.hpp"

namespace korumi::cli {

// Files with an error are left out (their message goes to standard error).
std::string facts_as_text(const std::vector<FileFacts>& all);
// Every file, those with an error as {"file": ..., "error": ...}.
std::string facts_as_json(const std::vector<FileFacts>& all);

}  // namespace korumi::cli
