#include "korumi/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "korumi/mag_format.hpp"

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

void Platform::clear_faults() {
    faults_.fill(Fault{});
}

bool Platform::begin(PlatformOp op) {
    if (hook_) hook_(op);
    const std::uint64_t n = ++calls_[index(op)];
    const Fault& fault = faults_[index(op)];
    if (fault.nth == 0) return true;
    return fault.onwards ? n < fault.nth : n != fault.nth;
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

File::File(File&& other) noexcept : platform_(other.platform_), fd_(other.fd_) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        platform_ = other.platform_;
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

static int open_counted(Platform& platform, PlatformOp op, const std::string& path, int flags) {
    if (!platform.begin(op)) return -1;
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) platform.note_file(+1);
    return fd;
}

File File::open_read(Platform& platform, const std::string& path) {
    const int fd = open_counted(platform, PlatformOp::open, path, O_RDONLY);
    if (fd < 0) return {};
    // A directory opens for reading on POSIX but is no file to convert.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        File closing(platform, fd);
        return {};
    }
    return File(platform, fd);
}

File File::create(Platform& platform, const std::string& path) {
    const int fd = open_counted(platform, PlatformOp::create, path, O_WRONLY | O_CREAT | O_TRUNC);
    return fd < 0 ? File() : File(platform, fd);
}

File File::create_new(Platform& platform, const std::string& path) {
    const int fd =
        open_counted(platform, PlatformOp::create, path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW);
    return fd < 0 ? File() : File(platform, fd);
}

File File::open_update(Platform& platform, const std::string& path) {
    const int fd = open_counted(platform, PlatformOp::open, path, O_RDWR | O_NOFOLLOW);
    return fd < 0 ? File() : File(platform, fd);
}

std::int32_t File::read(void* buffer, std::uint32_t count) {
    if (fd_ < 0 || count > block_limit || !platform_->begin(PlatformOp::read)) return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd_, out + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::int32_t File::write(const void* data, std::uint32_t count) {
    if (fd_ < 0 || count > block_limit || !platform_->begin(PlatformOp::write)) return -1;
    const auto* in = static_cast<const std::uint8_t*>(data);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd_, in + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

bool File::seek(std::uint32_t position) {
    if (fd_ < 0 || !platform_->begin(PlatformOp::seek)) return false;
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == static_cast<off_t>(position);
}

std::int32_t File::read_at(std::uint32_t position, void* buffer, std::uint32_t count) {
    if (fd_ < 0 || count > block_limit || !platform_->begin(PlatformOp::seek) ||
        !platform_->begin(PlatformOp::read)) {
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd_, out + done, count - done, static_cast<off_t>(position) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::uint32_t>(n);
    }
    return static_cast<std::int32_t>(done);
}

std::int64_t File::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

bool File::is_same_file(const std::string& path) const {
    struct stat mine {};
    struct stat other {};
    return fd_ >= 0 && ::fstat(fd_, &mine) == 0 && ::stat(path.c_str(), &other) == 0 &&
           mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

void File::close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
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
    if (size > block_limit || !platform.begin(PlatformOp::allocate)) return block;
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

// ---- removal and temporary files

bool remove_file(Platform& platform, const std::string& path) {
    if (!platform.begin(PlatformOp::remove)) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

TempFile::~TempFile() {
    release();
}

bool TempFile::release() {
    if (!armed_) return true;
    armed_ = false;
    return remove_file(*platform_, path_) || remove_file(*platform_, path_);
}

// A file left or planted under the fixed name is removed first (a link goes, not what it
// points to); the name is then made anew and refused if it appears again meanwhile, so
// nothing outside the temporary directory is ever written through it.
File TempFile::create() {
    armed_ = true;
    if (!remove_file(*platform_, path_)) return {};
    return File::create_new(*platform_, path_);
}

File TempFile::create_new() {
    armed_ = true;
    return File::create_new(*platform_, path_);
}

bool TempFile::remove() {
    armed_ = true;
    return remove_file(*platform_, path_);
}

File TempFile::open_read() {
    return File::open_read(*platform_, path_);
}

}  // namespace korumi
