#include "input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace korumi::cli {

InputFile open_input(const std::string& path) {
    InputFile in;
    in.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!in.fd) {
        in.error = errno;
        return in;
    }
    struct stat st {};
    in.regular = ::fstat(in.fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    return in;
}

int read_prefix(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    bytes.resize(limit);
    std::size_t have = 0;
    while (have < limit) {
        const ssize_t n = ::pread(fd, bytes.data() + have, limit - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return errno;
        }
        if (n == 0) break;
        have += static_cast<std::size_t>(n);
    }
    bytes.resize(have);
    return 0;
}

int read_whole(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t block = 64 * 1024;
    bytes.clear();
    for (;;) {
        const std::size_t have = bytes.size();
        // One byte past the limit tells that there is more.
        const std::size_t room = std::min(block, limit + 1 - have);
        bytes.resize(have + room);
        const ssize_t n = ::pread(fd, bytes.data() + have, room, static_cast<off_t>(have));
        if (n < 0) {
            const int e = errno;
            bytes.resize(have);
            if (e == EINTR) continue;
            bytes.clear();
            return e;
        }
        bytes.resize(have + static_cast<std::size_t>(n));
        if (n == 0) return 0;
        if (bytes.size() > limit) {
            bytes.clear();
            return EFBIG;
        }
    }
}

}  // namespace korumi::cli
