// What stands under a name, and the calls on open files, on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system.hpp"

namespace korumi::cli {

// Answers questions about names and open descriptors by turning stat results into the program's
// own types. The path versions of the standing and size queries pass AT_FDCWD to their
// directory-relative twins, so both follow one rule. Apart from the first look in stand_at, the
// lookups by name follow symbolic links. Failures come back as an empty optional, a default value
// or an errno, depending on the function.
const SystemTexts system_texts = {
    "",        "(default: $TMPDIR, else /dev/shm when mounted, else /tmp)",
    "",        "Texts are taken in the locale's encoding and written as CP932.",
    "LICENSE",
};

Standing stand(const std::string& path) {
    return stand_at(DirAt{AT_FDCWD, path}, path);
}

Standing stand_at(DirAt dir, const std::string& name) {
    Standing s;
    struct stat st {};
    if (::fstatat(dir.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return s;
    s.exists = true;
    // A dangling link passes the first look, which does not follow it, and fails this one: it is
    // reported as existing, with kind left at its default.
    if (::fstatat(dir.fd, name.c_str(), &st, 0) != 0) return s;
    s.kind = S_ISREG(st.st_mode)                           ? Standing::Kind::regular
             : S_ISDIR(st.st_mode)                         ? Standing::Kind::directory
             : S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) ? Standing::Kind::device
                                                           : Standing::Kind::other;
    return s;
}

// Follows links, so a link and its target give the same key, built from device and inode like the
// key of an opened directory.
std::optional<FileKey> file_key_at(DirAt dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir.fd, name.c_str(), &st, 0) != 0) return std::nullopt;
    return FileKey{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Both names must resolve: two missing names are not the same file.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::optional<FileId> file_id(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::optional<FileId> descriptor_id(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::uint64_t regular_size(const std::string& path) {
    return regular_size_at(DirAt{AT_FDCWD, path}, path);
}

// Zero stands for an empty file as well as for a missing or non-regular one, so callers cannot
// tell these apart by the result.
std::uint64_t regular_size_at(DirAt dir, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir.fd, name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Asks only whether the descriptor is open (EBADF if not); it does not report earlier write
// errors.
int stream_error(int fd) {
    return ::fcntl(fd, F_GETFD) < 0 ? errno : 0;
}

UniqueFd open_device(const std::string& path, int& error) {
    // Without O_CREAT a missing name fails instead of becoming a new file, and O_NOCTTY keeps a
    // terminal from becoming the controlling one.
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) error = errno;
    return fd;
}

// Returns 0 or an errno; size is left untouched on failure.
int descriptor_size(int fd, std::uint64_t& size) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errno;
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

std::optional<FileTimes> file_times(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return FileTimes{st.st_atim.tv_sec, static_cast<std::uint32_t>(st.st_atim.tv_nsec),
                     st.st_mtim.tv_sec, static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

int set_file_times(int fd, const FileTimes& times) {
    // futimens() takes the access time first and the modification time second.
    const timespec both[2] = {{static_cast<time_t>(times.accessed_seconds),
                               static_cast<long>(times.accessed_nanoseconds)},
                              {static_cast<time_t>(times.modified_seconds),
                               static_cast<long>(times.modified_nanoseconds)}};
    return ::futimens(fd, both) == 0 ? 0 : errno;
}

}  // namespace korumi::cli
