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

// A directory whose entries are read needs a descriptor that can read; one in which names
// are only made, opened and renamed does not (O_PATH), so a directory that the user may
// write into but not list serves.
int open_flags(DirectoryUse use) {
    return (use == DirectoryUse::listing ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC;
}

OpenedDirectory opened(int fd) {
    OpenedDirectory dir;
    dir.fd = UniqueFd(fd);
    struct stat st {};
    if (!dir.fd || ::fstat(fd, &st) != 0) {
        dir.error = errno;
        dir.fd = UniqueFd();
        return dir;
    }
    if (!S_ISDIR(st.st_mode)) {  // O_PATH with O_NOFOLLOW can open a link itself
        dir.error = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
        dir.fd = UniqueFd();
        return dir;
    }
    dir.key = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return dir;
}

}  // namespace

OpenedDirectory open_directory(const std::string& path, DirectoryUse use) {
    return opened(::open(path.empty() ? "." : path.c_str(), open_flags(use)));
}

OpenedDirectory open_directory_at(DirAt parent, const std::string& name, DirectoryUse use) {
    return opened(::openat(parent.fd, name.c_str(), open_flags(use) | O_NOFOLLOW));
}

int make_directory_at(DirAt parent, const std::string& name) {
    return ::mkdirat(parent.fd, name.c_str(), 0777) == 0 ? 0 : errno;
}

std::string name_in(DirAt dir, const std::string& name) {
    return dir.path.empty() || dir.path == "." ? name : joined(dir.path, name);
}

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

int read_directory(DirAt at, const std::function<bool(std::string_view)>& wanted,
                   std::vector<DirEntry>& entries) {
    const int listing = ::openat(at.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return errno;
    const DirStream dir(::fdopendir(listing));
    if (!dir) {
        const int e = errno;
        ::close(listing);
        return e;
    }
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
