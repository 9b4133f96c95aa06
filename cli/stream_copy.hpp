// Writes a finished output in memory to an already open descriptor: standard output, a
// device or a pipe.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korumi::cli {

// Writes all of `size` bytes, going on after short writes and interruptions. 0 on
// success, otherwise the errno of the failed call (EPIPE for a reader that went away).
int write_all(int fd, const std::uint8_t* data, std::size_t size);

}  // namespace korumi::cli
