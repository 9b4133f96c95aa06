// The texts of --help and --version.
#pragma once

#include <string>

namespace korumi::cli {

inline constexpr const char* program_version = "2.12";

extern const char* const help_text;
// "korumi 2.12 (library 0.1)" and a newline.
std::string version_text();

}  // namespace korumi::cli
