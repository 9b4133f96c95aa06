// What korumi does with a parsed command line, once the process is set up (by the
// system's main.cpp).
#pragma once

#include <sys/types.h>

#include "command_line.hpp"

namespace korumi::cli {

// `umask`: the process's file creation mask. Returns the exit status.
int run_command(const ParsedCommandLine& parsed, mode_t umask);

}  // namespace korumi::cli
