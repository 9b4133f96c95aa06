// The file of --report, created (or emptied) for writing: report_file.cpp on POSIX,
// windows/report_file_windows.cpp on Windows.
#pragma once

#include <cstdio>
#include <string>

namespace korumi::cli {

// The open file, or nullptr with the errno in `error`.
std::FILE* create_report_file(const std::string& path, int& error);

}  // namespace korumi::cli
