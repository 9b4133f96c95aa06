// An input file opened for a look at its content: opened without waiting (a FIFO does not
// block) and without becoming a controlling terminal, then read whole when it is a
// regular file. Pipes and devices are for the caller to refuse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "unique_fd.hpp"

namespace korumi::cli {

struct InputFile {
    UniqueFd fd;
    int error = 0;         // the errno of a failed open
    bool regular = false;  // a regular file (or a link to one)
};

InputFile open_input(const std::string& path);

// Up to `limit` bytes of the file from its start; 0 or the errno of the failure
// (EFBIG: more than `limit`).
// Up to `count` bytes at `at` (a short count only at the end), without regard to the
// descriptor's position; the count read, or -1 with the errno in `error`.
long long read_at(int fd, std::uint8_t* out, std::size_t count, std::uint64_t at, int& error);
int read_prefix(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes);
int read_whole(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes);

}  // namespace korumi::cli
