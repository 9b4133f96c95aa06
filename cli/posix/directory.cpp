// The names below a directory on POSIX: bytes, "/" between them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>

#include "system.hpp"

namespace korumi::cli {
namespace fs = std::filesystem;
namespace {

// An open directory stream, closed when done.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

bool links_to_regular_file(int dir_fd, const char* name) {
    struct stat st {};
    return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

fs::path path_of(const std::string& name) {
    return fs::path(name);
}

std::string name_of(const fs::path& path) {
    return path.string();
}

std::string joined(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    return base.back() == '/' ? base + name : base + "/" + name;
}

int read_directory(const std::string& path, const std::function<bool(std::string_view)>& wanted,
                   std::vector<DirEntry>& entries) {
    const DirStream dir(::opendir(path.c_str()));
    if (!dir) return errno;
    const int dir_fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode)   ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                   : S_ISREG(st.st_mode) ? DT_REG
                                         : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            entries.push_back({name, true});
        } else if (wanted(name) &&
                   (type == DT_REG || (type == DT_LNK && links_to_regular_file(dir_fd, name)))) {
            entries.push_back({name, false});
        }
    }
    return 0;
}

// The output's directory is known by its device and inode, the output by that and its
// own name; a directory that does not exist yet (-r with -d) by its nearest existing
// ancestor and the names below that.
std::string output_identity(const std::string& output) {
    const fs::path path(output);
    fs::path below = path.filename();
    fs::path dir = path.parent_path();
    for (;;) {
        const std::string tried = dir.empty() ? "." : dir.string();
        struct stat st {};
        if (::stat(tried.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" +
                   below.lexically_normal().string();
        if (dir.empty() || !dir.has_relative_path()) break;
        below = dir.filename() / below;
        dir = dir.parent_path();
    }
    std::error_code ec;
    return fs::absolute(output, ec).lexically_normal().string();
}

}  // namespace korumi::cli
