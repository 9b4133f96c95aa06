// An input file read for a look at its content, over the system's open_input() and
// read_at() (system.hpp): its first bytes, or the whole of a regular file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "korumi/translation.hpp"
#include "system.hpp"

namespace korumi::cli {

// Why an input that is a socket is not read (the library's reason for pipes and devices
// names only those).
inline constexpr const char* socket_refusal =
    KORUMI_N_("the source is a socket, not a regular file");

// Up to `limit` bytes of the file from its start; 0 or the errno of the failure.
int read_prefix(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes);
// The whole file; 0 or the errno of the failure (EFBIG: more than `limit`).
int read_whole(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes);

}  // namespace korumi::cli
