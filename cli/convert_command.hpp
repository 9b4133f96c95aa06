// korumi tomag / tobmp / topng: the job list, the workers, the messages and the exit status.
#pragma once

#include <sys/types.h>

#include "command_line.hpp"

namespace korumi::cli {

inline constexpr int exit_ok = 0;      // every file converted or skipped
inline constexpr int exit_failed = 1;  // at least one file failed
inline constexpr int exit_usage = 2;   // the command line is wrong; nothing was converted

// `umask`: the process's file creation mask, read before any worker starts.
int run_convert(const CommandLine& line, mode_t umask);

// Prints "korumi: MESSAGE" and a pointer to --help; returns exit_usage.
int usage_error(const std::string& message);

}  // namespace korumi::cli
