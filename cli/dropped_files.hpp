// Files dropped on the program's icon: Explorer starts it with their names alone, no
// command. Each is converted by its kind, beside itself: a BMP or PNG file to MAG, a MAG
// file to BMP.
#pragma once

#include <sys/types.h>

namespace korumi::cli {

// The arguments after the program's name are all names of existing regular files, and the
// first is no command.
bool only_file_names(int argc, const char* const* argv);
// Converts them as `korumi tomag` and `korumi tobmp` would, with no options; a file of
// another kind is refused. The exit status of the worse run.
int run_dropped_files(int argc, const char* const* argv, mode_t umask);

}  // namespace korumi::cli
