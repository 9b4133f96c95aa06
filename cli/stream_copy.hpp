// Copies between a file named by path and an already open descriptor: standard input into
// a file the library can open by name, and a finished output onto standard output.
#pragma once

#include <string>

namespace korumi::cli {

// Both return 0 on success, otherwise the errno of the failed call.
int copy_fd_to_file(int from_fd, const std::string& to_path);
int copy_file_to_fd(const std::string& from_path, int to_fd);

}  // namespace korumi::cli
