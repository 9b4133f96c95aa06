#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "system.hpp"

namespace korumi::cli {

std::FILE* create_report_file(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) {
        error = errno;
        ::close(fd);
    }
    return file;
}

}  // namespace korumi::cli
