// The texts of --help and --version.
#pragma once

#include <string>

namespace korumi::cli {

// The usage, every option of the option table (option_table.hpp) with its description,
// and what holds for them all.
std::string help_text();
// "korumi 2.12 (library 0.1)", the licence, each with a newline.
std::string version_text();

}  // namespace korumi::cli
