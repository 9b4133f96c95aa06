// Opening and reading inputs on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system.hpp"

namespace korumi::cli {

// Opens inputs and reads them by position or in sequence. Opening by path goes through the
// directory-relative version, which also records whether the input is a regular file or a socket.
// Both readers retry after EINTR, may return fewer bytes than asked, give 0 at the end, and set
// error only when they return -1.
InputFile open_input(const std::string& path) {
    return open_input_at(DirAt{AT_FDCWD, path}, path);
}

InputFile open_input_at(DirAt dir, const std::string& name) {
    InputFile in;
    // O_NONBLOCK lets the open of a FIFO return at once even when it has no writer.
    in.fd = UniqueFd(::openat(dir.fd, name.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!in.fd) {
        in.error = errno;
        // A socket does not open as a file (ENXIO), which says nothing of what it is.
        struct stat st {};
        in.socket = ::fstatat(dir.fd, name.c_str(), &st, 0) == 0 && S_ISSOCK(st.st_mode);
        return in;
    }
    struct stat st {};
    // Asked of the descriptor, so the answer holds for what was opened even if the name has
    // changed since.
    in.regular = ::fstat(in.fd.get(), &st) == 0 && S_ISREG(st.st_mode);
    return in;
}

long long read_at(int fd, std::uint8_t* out, std::size_t count, std::uint64_t at, int& error) {
    for (;;) {
        // pread() leaves the file offset alone, so these reads do not disturb read_some on the
        // same descriptor.
        const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(at));
        if (n >= 0) return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

long long read_some(int fd, std::uint8_t* out, std::size_t count, int& error) {
    for (;;) {
        const ssize_t n = ::read(fd, out, count);
        if (n >= 0) return n;
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

UniqueFd open_list(const std::string& path, int& error) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) error = errno;
    return fd;
}

}  // namespace korumi::cli
