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

const char* platform_op_name(PlatformOp op) {
    switch (op) {
        case PlatformOp::open:
            return "open";
        case PlatformOp::create:
            return "create";
        case PlatformOp::read:
            return "read";
        case PlatformOp::write:
            return "write";
        case PlatformOp::seek:
            return "seek";
        case PlatformOp::allocate:
            return "allocate";
        case PlatformOp::remove:
            return "remove";
    }
    return "?";
}

bool Platform::begin(PlatformOp op, std::string_view subject) {
    before(op, subject);
    return permits(op, ++calls_[index(op)]);
}

void Platform::note_block_bytes(std::int64_t delta) {
    const std::int64_t now = block_bytes_ += delta;
    if (delta > 0) {
        std::uint32_t largest = largest_block_;
        while (static_cast<std::uint32_t>(delta) > largest &&
               !largest_block_.compare_exchange_weak(largest, static_cast<std::uint32_t>(delta))) {
        }
        std::uint64_t peak = peak_block_bytes_;
        while (static_cast<std::uint64_t>(now) > peak &&
               !peak_block_bytes_.compare_exchange_weak(peak, static_cast<std::uint64_t>(now))) {
        }
    }
}

// ---- files

File::File(File&& other) noexcept
    : platform_(other.platform_),
      fd_(std::exchange(other.fd_, -1)),
      owns_fd_(other.owns_fd_),
      in_bytes_(std::exchange(other.in_bytes_, nullptr)),
      in_size_(other.in_size_),
      out_bytes_(std::exchange(other.out_bytes_, nullptr)),
      position_(other.position_),
      error_(other.error_),
      subject_(std::move(other.subject_)) {}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        platform_ = other.platform_;
        fd_ = std::exchange(other.fd_, -1);
        owns_fd_ = other.owns_fd_;
        in_bytes_ = std::exchange(other.in_bytes_, nullptr);
        in_size_ = other.in_size_;
        out_bytes_ = std::exchange(other.out_bytes_, nullptr);
        position_ = other.position_;
        error_ = other.error_;
        subject_ = std::move(other.subject_);
    }
    return *this;
}

File File::about(File file, std::string_view subject) {
    file.subject_ = subject;
    return file;
}

File File::failed(int error) {
    File file;
    file.error_ = error;
    return file;
}

// The last part of a path: what a call on the file is said to be on.
static std::string_view base_name(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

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
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return about(std::move(file), base_name(path));
}

File File::create(Platform& platform, const std::string& path) {
    const int fd = open_counted(platform, PlatformOp::create, path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd < 0 ? failed(errno) : about(File(platform, fd), base_name(path));
}

File File::attach(Platform& platform, const InputSource& source) {
    if (source.fd() < 0) {
        File file;
        file.platform_ = &platform;
        // Empty memory still has an address, so that the File counts as open.
        static const std::uint8_t nothing = 0;
        file.in_bytes_ = source.bytes() ? source.bytes() : &nothing;
        file.in_size_ = source.bytes() ? source.size() : 0;
        platform.note_file(+1);
        return about(std::move(file), "the source");
    }
    if (::lseek(source.fd(), 0, SEEK_SET) < 0 && errno != ESPIPE) return failed(errno);
    platform.note_file(+1);
    return about(File(platform, source.fd(), false), "the source");
}

File File::attach(Platform& platform, OutputSink& sink) {
    if (!sink.bytes()) {
        // Like a file created by name, the destination starts empty.
        struct stat st {};
        if (::fstat(sink.fd(), &st) != 0) return failed(errno);
        if (S_ISREG(st.st_mode) && ::ftruncate(sink.fd(), 0) != 0) return failed(errno);
        if (::lseek(sink.fd(), 0, SEEK_SET) < 0 && errno != ESPIPE) return failed(errno);
        platform.note_file(+1);
        return about(File(platform, sink.fd(), false), "the destination");
    }
    File file;
    file.platform_ = &platform;
    file.out_bytes_ = sink.bytes();
    file.out_bytes_->clear();
    platform.note_file(+1);
    return about(std::move(file), "the destination");
}

bool File::is_regular() const {
    if (in_bytes_ || out_bytes_) return true;
    struct stat st {};
    return fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
}

// Of memory: up to `count` bytes from `at`; the position is then past them.
std::int32_t File::read_memory(std::uint64_t at, std::uint8_t* out, std::uint32_t count) {
    const std::uint8_t* bytes = in_bytes_ ? in_bytes_ : out_bytes_->data();
    const std::uint64_t size = in_bytes_ ? in_size_ : out_bytes_->size();
    const std::uint64_t n = at < size ? std::min<std::uint64_t>(count, size - at) : 0;
    if (n > 0) std::memcpy(out, bytes + at, static_cast<std::size_t>(n));
    position_ = at + n;
    return static_cast<std::int32_t>(n);
}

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
    if (in_bytes_) {
        error_ = EBADF;
        return -1;
    }
    if (out_bytes_) {
        // Bytes written at the end are appended, not first filled with zeros.
        if (position_ == out_bytes_->size()) {
            out_bytes_->insert(out_bytes_->end(), in, in + count);
        } else {
            if (out_bytes_->size() < position_ + count)
                out_bytes_->resize(static_cast<std::size_t>(position_ + count));
            if (count > 0) std::memcpy(out_bytes_->data() + position_, in, count);
        }
        position_ += count;
        return static_cast<std::int32_t>(count);
    }
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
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
        position_ = position;
        return true;
    }
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position))
        return true;
    error_ = errno;
    return false;
}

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
    platform_->note_file(-1);
}

// ---- blocks

Block::Block(Block&& other) noexcept
    : platform_(other.platform_), bytes_(std::move(other.bytes_)), size_(other.size_) {
    other.size_ = 0;
}

Block& Block::operator=(Block&& other) noexcept {
    if (this != &other) {
        release();
        platform_ = other.platform_;
        bytes_ = std::move(other.bytes_);
        size_ = other.size_;
        other.size_ = 0;
    }
    return *this;
}

Block Block::allocate(Platform& platform, std::uint32_t size) {
    Block block;
    if (size > block_limit || !platform.begin(PlatformOp::allocate, "a block")) return block;
    // A block of 0 bytes is still a valid block; it is given one byte so that it has an
    // address like any other.
    block.bytes_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]());
    if (!block.bytes_) return block;
    block.platform_ = &platform;
    block.size_ = size;
    platform.note_block(+1);
    platform.note_block_bytes(size);
    return block;
}

void Block::release() {
    if (!bytes_) return;
    bytes_.reset();
    platform_->note_block_bytes(-std::int64_t{size_});
    size_ = 0;
    platform_->note_block(-1);
}

Result write_all(File& file, const void* data, std::size_t size, std::uint32_t piece) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(size, piece));
        if (file.write(bytes, n) != static_cast<std::int32_t>(n))
            return {Error::write_error, file.error()};
        bytes += n;
        size -= n;
    }
    return {};
}

// ---- removal and temporary files

static bool id_at(int dir_fd, const std::string& name, FileId& id) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return true;
}

TempFile::TempFile(Platform& platform, std::string path)
    : platform_(&platform), dir_fd_(AT_FDCWD), name_(path), path_(std::move(path)) {}

TempFile::TempFile(Platform& platform, int dir_fd, std::string name, std::string path)
    : platform_(&platform), dir_fd_(dir_fd), name_(std::move(name)), path_(std::move(path)) {}

TempFile::TempFile(Platform& platform, InMemory, std::string name)
    : platform_(&platform), dir_fd_(AT_FDCWD), path_(std::move(name)), in_memory_(true) {}

TempFile::~TempFile() {
    release();
}

bool TempFile::remove_name() {
    if (!platform_->begin(PlatformOp::remove, base_name(name_))) return false;
    return ::unlinkat(dir_fd_, name_.c_str(), 0) == 0 || errno == ENOENT;
}

bool TempFile::release() {
    if (!armed_) return true;
    armed_ = false;
    if (in_memory_) {
        bytes_ = {};
        made_in_memory_ = false;
        return true;
    }
    const int kept = std::exchange(kept_fd_, -1);
    if (kept >= 0) {
        ::close(kept);
        // Another program's file under the name by now is not ours to remove.
        FileId now;
        if (!id_at(dir_fd_, name_, now) || now != made_) return true;
    }
    return remove_name() || remove_name();
}

// A file left or planted under the fixed name is removed first (a link goes, not what it
// points to); the name is then made anew and refused if it appears again meanwhile, so
// nothing outside the temporary directory is ever written through it.
File TempFile::create() {
    armed_ = true;
    if (in_memory_) return create_new();
    if (!remove_name()) return File::failed(errno);
    return create_new();
}

File TempFile::create_new() {
    armed_ = true;
    if (in_memory_) {
        if (!platform_->begin(PlatformOp::create, path_)) return File::failed(0);
        OutputSink sink = OutputSink::memory(bytes_);
        made_in_memory_ = true;
        return File::about(File::attach(*platform_, sink), path_);
    }
    const int fd = open_counted(*platform_, PlatformOp::create, dir_fd_, name_,
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    if (fd < 0) return File::failed(errno);
    File file = File::about(File(*platform_, fd), base_name(name_));
    if (kept_fd_ >= 0) ::close(std::exchange(kept_fd_, -1));
    kept_fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (kept_fd_ < 0 || !file.identity(made_)) return File::failed(errno);
    return file;
}

bool TempFile::identity(FileId& id) const {
    if (kept_fd_ < 0) return false;
    id = made_;
    return true;
}

Result TempFile::check() const {
    if (kept_fd_ < 0) return {};
    FileId now;
    if (!id_at(dir_fd_, name_, now) || now != made_) return Error::temp_file_changed;
    return {};
}

File TempFile::reopen(PlatformOp op) {
    if (in_memory_) {
        // The bytes themselves, from their start, for reading and writing in place.
        if (!made_in_memory_) return {};
        if (!platform_->begin(op, path_)) return File::failed(0);
        File file;
        file.platform_ = platform_;
        file.out_bytes_ = &bytes_;
        file.subject_ = path_;
        platform_->note_file(+1);
        return file;
    }
    if (kept_fd_ < 0 || !check()) return {};
    if (!platform_->begin(op, base_name(name_))) return File::failed(0);
    const int fd = ::fcntl(kept_fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return File::failed(errno);
    platform_->note_file(+1);
    File file = File::about(File(*platform_, fd), base_name(name_));
    if (::lseek(fd, 0, SEEK_SET) != 0) return File::failed(errno);
    return file;
}

File TempFile::open_read() {
    return reopen(PlatformOp::open);
}

File TempFile::open_update() {
    return reopen(PlatformOp::open);
}

bool TempFile::remove() {
    armed_ = true;
    if (in_memory_) {
        bytes_ = {};
        made_in_memory_ = false;
        return true;
    }
    return remove_name();
}

}  // namespace korumi
