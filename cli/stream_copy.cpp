#include "stream_copy.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "unique_fd.hpp"

namespace korumi::cli {
namespace {

constexpr std::size_t copy_block = 64 * 1024;

// Writes all of `size` bytes, going on after short writes and interruptions.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int copy_fds(int from_fd, int to_fd) {
    std::vector<char> buffer(copy_block);
    for (;;) {
        const ssize_t n = ::read(from_fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        if (const int e = write_all(to_fd, buffer.data(), static_cast<std::size_t>(n))) return e;
    }
}

}  // namespace

int copy_fd_to_file(int from_fd, const std::string& to_path) {
    UniqueFd out(::open(to_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) return errno;
    if (const int e = copy_fds(from_fd, out.get())) return e;
    return out.close() ? 0 : errno;
}

int copy_file_to_fd(const std::string& from_path, int to_fd) {
    UniqueFd in(::open(from_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in) return errno;
    return copy_fds(in.get(), to_fd);
}

}  // namespace korumi::cli
