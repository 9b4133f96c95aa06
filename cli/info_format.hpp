// The two forms of korumi info's report: lines for people, one JSON array for scripts.
// Texts of a MAG are shown from CP932, without the blanks that pad them.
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
