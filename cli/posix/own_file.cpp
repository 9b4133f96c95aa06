// The existing file that thumbnail writes in place, on POSIX. The name is looked at first,
// so that no device, pipe or link is ever opened; then opened without following a link
// (O_NOFOLLOW) and without waiting for a reader (O_NONBLOCK: a FIFO put there meanwhile
// fails with ENXIO), and what was opened is checked again through the descriptor, which
// must be the very file that was looked at.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system.hpp"

namespace korumi::cli {
namespace {

// A regular file of this user that has no other name: writing it changes nothing that
// another name or another user holds.
bool own_single_file(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

}  // namespace

UniqueFd open_own_file(const std::string& path) {
    return open_own_file_at(DirAt{AT_FDCWD, path}, path);
}

UniqueFd open_own_file_at(DirAt dir, const std::string& name) {
    struct stat named {};
    if (::fstatat(dir.fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !own_single_file(named))
        return {};
    UniqueFd fd(
        ::openat(dir.fd, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd || ::fstat(fd.get(), &opened) != 0 || !own_single_file(opened) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return {};
    // A regular file: the writes may block as usual.
    if (::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) return {};
    return fd;
}

}  // namespace korumi::cli
