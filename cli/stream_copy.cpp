/*
 * Pushes a buffer through write(), moving past whatever each call accepted until nothing is left.
 */
#include "stream_copy.hpp"

#include <unistd.h>

#include <cerrno>

namespace korumi::cli {

int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Nothing was taken and errno is not set, so retrying could loop forever.
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace korumi::cli
