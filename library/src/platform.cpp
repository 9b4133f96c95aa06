/*
 * Carries out file access and temporary files with POSIX calls. Operations ask Platform::begin
 * first, so that it can count or refuse them, and a failure travels in the returned File or as -1
 * or false. Files on descriptors and files in memory share one interface, which branches on
 * in_bytes_ and out_bytes_. A temporary file keeps a second descriptor and the device and inode
 * numbers from its creation, and reopening compares these with what the name leads to now.
 */
#include "korumi/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

namespace korumi {

// ---- files

static FileId id_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// "a/b.bmp" gives 2 and "b.bmp" gives 0; after a final slash the result is the length of the path,
// so the base name is empty.
std::size_t name_start(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

bool ends_in_double_byte(std::string_view /*text*/) {
    return false;
}

// The last part of a path: what a call on the file is said to be on.
static std::string_view base_name(std::string_view path) {
    return path.substr(name_start(path));
}

// A refusal sets errno to 0, which callers pass on through File::failed, so error 0 with no open
// file means the platform said no. A call interrupted by a signal is repeated without being
// counted again. Mode 0600 keeps temporary files to their owner; the overload below asks for 0666,
// which the umask narrows.
static int open_counted(Platform& platform, PlatformOp op, int dir_fd, const std::string& path,
                        int flags) {
    if (!platform.begin(op, base_name(path))) {
        errno = 0;
        return -1;
    }
    int fd;
    do {
        fd = ::openat(dir_fd, path.c_str(), flags | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) platform.note_file(+1);
    return fd;
}

static int open_counted(Platform& platform, PlatformOp op, const std::string& path, int flags) {
    if (!platform.begin(op, base_name(path))) {
        errno = 0;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) platform.note_file(+1);
    return fd;
}

File File::open_read(Platform& platform, const std::string& path) {
    // Without O_NONBLOCK a pipe that nobody writes would hold the call for ever.
    const int fd = open_counted(platform, PlatformOp::open, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return failed(errno);
    File file(platform, fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failed(errno);
    // A directory opens for reading on POSIX but is no file to convert.
    if (S_ISDIR(st.st_mode)) return failed(EISDIR);
    // Non-blocking mode was wanted for the opening alone. Left on, an empty pipe would make read()
    // fail with EAGAIN instead of waiting.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return about(std::move(file), base_name(path));
}

File File::create(Platform& platform, const std::string& path) {
    const int fd = open_counted(platform, PlatformOp::create, path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd < 0 ? failed(errno) : about(File(platform, fd), base_name(path));
}

// The descriptor stays the caller's: the false argument stops close() from closing it, though it
// is counted as an open file all the same. A pipe cannot be rewound, so ESPIPE is accepted and
// reading starts wherever the pipe stands.
File File::attach(Platform& platform, const InputSource& source) {
    if (source.fd() < 0) return from_memory(platform, source);
    if (::lseek(source.fd(), 0, SEEK_SET) < 0 && errno != ESPIPE) return failed(errno);
    platform.note_file(+1);
    return about(File(platform, source.fd(), false), "the source");
}

File File::attach(Platform& platform, OutputSink& sink) {
    if (!sink.bytes()) {
        // Like a file created by name, the destination starts empty.
        struct stat st {};
        if (::fstat(sink.fd(), &st) != 0) return failed(errno);
        // Only a regular file is cut to nothing; a pipe or a device is written as it is.
        if (S_ISREG(st.st_mode) && ::ftruncate(sink.fd(), 0) != 0) return failed(errno);
        if (::lseek(sink.fd(), 0, SEEK_SET) < 0 && errno != ESPIPE) return failed(errno);
        platform.note_file(+1);
        return about(File(platform, sink.fd(), false), "the destination");
    }
    sink.bytes()->clear();
    return about(to_memory(platform, *sink.bytes()), "the destination");
}

bool File::is_regular() const {
    if (in_bytes_ || out_bytes_) return true;
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

// A short system read does not end the loop: if a pipe delivers 60 bytes and then 40, a request
// for 100 returns 100. A smaller result therefore means the end of the data. On -1 the buffer may
// already be partly filled.
std::int32_t File::read(void* buffer, std::uint32_t count) {
    if (!is_open() || count > block_limit || !platform_->begin(PlatformOp::read, subject_))
        return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (in_bytes_ || out_bytes_) return read_memory(position_, out, count);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t File::write(const void* data, std::uint32_t count) {
    if (!is_open() || count > block_limit || !platform_->begin(PlatformOp::write, subject_))
        return -1;
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (in_bytes_ || out_bytes_) return write_memory(in, count);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 would repeat for ever, so it is turned into EIO; the method returns either
        // the full count or -1.
        if (n <= 0) {
            error_ = n < 0 ? errno : EIO;
            return -1;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

bool File::seek(std::uint32_t position) {
    if (!is_open() || !platform_->begin(PlatformOp::seek, subject_)) return false;
    if (in_bytes_ || out_bytes_) {
        // The position may lie past the end: a read there gives 0 bytes, and a write to a growing
        // vector fills the gap with zeros.
        position_ = position;
        return true;
    }
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position))
        return true;
    error_ = errno;
    return false;
}

// Counts as a seek and a read, though pread does both in one call. It leaves the descriptor's own
// position alone, whereas read_memory moves position_, so seek before going on with read().
std::int32_t File::read_at(std::uint32_t position, void* buffer, std::uint32_t count) {
    if (!is_open() || count > block_limit || !platform_->begin(PlatformOp::seek, subject_) ||
        !platform_->begin(PlatformOp::read, subject_)) {
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (in_bytes_ || out_bytes_) return read_memory(position, out, count);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, out + done, count - done, static_cast<off_t>(position) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error_ = errno;
            return -1;
        }
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::int64_t File::size() const {
    if (in_bytes_) return static_cast<std::int64_t>(in_size_);
    if (out_bytes_) return static_cast<std::int64_t>(out_bytes_->size());
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

std::int64_t File::next_data(std::uint64_t from) const {
    const auto start = static_cast<std::int64_t>(from);
    if (fd_ < 0) return start;
#ifdef SEEK_DATA
    // With data next at 8192, a call from 100 returns 8192; ENXIO means that no data follows.
    // Although the method is const, a successful lseek moves the descriptor's position.
    const off_t at = ::lseek(fd_, static_cast<off_t>(from), SEEK_DATA);
    if (at >= 0) return at;
    return errno == ENXIO ? -1 : start;
#else
    return start;  // a system that cannot tell holes: the data goes on from `from`
#endif
}

bool File::identity(FileId& id) const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// stat follows links, so a link to the open file counts as the same file. A File in memory has no
// identity and never matches.
bool File::is_same_file(const std::string& path) const {
    FileId mine;
    struct stat other {};
    return identity(mine) && ::stat(path.c_str(), &other) == 0 &&
           mine == FileId{static_cast<std::uint64_t>(other.st_dev),
                          static_cast<std::uint64_t>(other.st_ino)};
}

void File::close() {
    if (!is_open()) return;
    if (fd_ >= 0 && owns_fd_) ::close(fd_);
    fd_ = -1;
    in_bytes_ = nullptr;
    out_bytes_ = nullptr;
    // Borrowed descriptors and memory were counted when attached, so they are taken off the count
    // too.
    platform_->note_file(-1);
}

// ---- removal and temporary files

static bool id_at(int dir_fd, const std::string& name, FileId& id) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

// name_ copies the path before path_ takes it over. Members are initialised in the order of their
// declaration, so name_ has to be declared before path_.
TempFile::TempFile(Platform& platform, std::string path)
    : platform_(&platform), dir_fd_(AT_FDCWD), name_(path), path_(std::move(path)) {}

TempFile::TempFile(Platform& platform, int dir_fd, std::string name, std::string path)
    : platform_(&platform), dir_fd_(dir_fd), name_(std::move(name)), path_(std::move(path)) {}

TempFile::TempFile(Platform& platform, InMemory, std::string name)
    : platform_(&platform), dir_fd_(AT_FDCWD), path_(std::move(name)), in_memory_(true) {}

bool TempFile::remove_name() {
    if (!platform_->begin(PlatformOp::remove, base_name(name_))) return false;
    // A name that is already gone counts as removed.
    return ::unlinkat(dir_fd_, name_.c_str(), 0) == 0 || errno == ENOENT;
}

File TempFile::create_new() {
    armed_ = true;
    if (in_memory_) return create_in_memory();
    const int fd = open_counted(*platform_, PlatformOp::create, dir_fd_, name_,
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) return File::failed(errno);
    File file = File::about(File(*platform_, fd), base_name(name_));
    close_kept();
    // The duplicate keeps the inode in use after the returned File is closed, even if the name is
    // removed. Its number cannot go to another file meanwhile, which is what makes comparing with
    // made_ reliable.
    kept_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept_fd_ < 0 || !file.identity(made_)) return File::failed(errno);
    return file;
}

bool TempFile::link_identity(FileId& id) const {
    return id_at(dir_fd_, name_, id);
}

void TempFile::close_kept() {
    // The member becomes -1 before the close, so a repeated call does nothing.
    if (kept_fd_ >= 0) ::close(std::exchange(kept_fd_, -1));
}

// Unlike link_identity, this follows a link and identifies the file it leads to. The comma
// expression sets id only once the call has succeeded.
bool TempFile::name_identity(FileId& id) const {
    struct stat st {};
    return ::fstatat(dir_fd_, name_.c_str(), &st, 0) == 0 && (id = id_of(st), true);
}

File TempFile::reopen(PlatformOp op) {
    if (in_memory_) return reopen_in_memory(op);
    if (kept_fd_ < 0 || !check()) return {};
    if (!platform_->begin(op, base_name(name_))) return File::failed(0);
    // Duplicating the kept descriptor, rather than opening the name, reaches the very file that
    // was created. Duplicates share one position, hence the rewind below, which also moves any
    // other File still open on it.
    const int fd = ::fcntl(kept_fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return File::failed(errno);
    platform_->note_file(+1);
    File file = File::about(File(*platform_, fd), base_name(name_));
    if (::lseek(fd, 0, SEEK_SET) != 0) return File::failed(errno);
    return file;
}

bool path_identity(const std::string& path, FileId& id) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && (id = id_of(st), true);
}

bool directory_identity(int dir_fd, FileId& id) {
    struct stat st {};
    return ::fstat(dir_fd, &st) == 0 && (id = id_of(st), true);
}

bool link_target(const std::string& path, std::string& target) {
    target.assign(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    // readlink cuts a long target without saying so. A full buffer may be such a cut and is
    // refused, so the longest target accepted is 4095 bytes; target is meaningful only after true.
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
    target.resize(static_cast<std::size_t>(n));
    return true;
}

}  // namespace korumi
