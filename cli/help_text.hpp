// The texts of --help and --version.
#pragma once

#include <string>

namespace korumi::cli {

extern const char* const help_text;
// "korumi 2.12 (library 0.1)", the licence, each with a newline.
std::string version_text();

}  // namespace korumi::cli
