// How many descriptors the process may open, on POSIX.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "system.hpp"

namespace korumi::cli {

std::size_t descriptor_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(limit.rlim_cur);
}

// The entries of /proc/self/fd (less the one that lists them); where there is none, the
// descriptors below the limit that are open, up to a bound.
std::size_t descriptors_in_use() {
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        std::size_t count = 0;
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') ++count;
        ::closedir(dir);
        return count > 0 ? count - 1 : 0;
    }
    std::size_t count = 0;
    const std::size_t last = std::min<std::size_t>(descriptor_limit(), 65536);
    for (std::size_t fd = 0; fd < last; ++fd)
        if (::fcntl(static_cast<int>(fd), F_GETFD) != -1 || errno != EBADF) ++count;
    return count;
}

}  // namespace korumi::cli
