#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system.hpp"

namespace korumi::cli {

int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        // At most 1 GiB a call, which fits the count of every system's write().
        const auto piece = static_cast<unsigned>(std::min<std::size_t>(size, std::size_t{1} << 30));
        const ssize_t n = ::write(fd, data, piece);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

}  // namespace korumi::cli
