// What the platform layer does the same on every system: the counts, the files held in
// memory, the blocks and write_all. The system's own calls are in platform.cpp (POSIX) and
// platform_windows.cpp.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "korumi/platform.hpp"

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

// Of memory: up to `count` bytes from `at`; the position is then past them.
std::int32_t File::read_memory(std::uint64_t at, std::uint8_t* out, std::uint32_t count) {
    const std::uint8_t* bytes = in_bytes_ ? in_bytes_ : out_bytes_->data();
    const std::uint64_t size = in_bytes_ ? in_size_ : out_bytes_->size();
    const std::uint64_t n = at < size ? std::min<std::uint64_t>(count, size - at) : 0;
    if (n > 0) std::memcpy(out, bytes + static_cast<std::size_t>(at), static_cast<std::size_t>(n));
    position_ = at + n;
    return static_cast<std::int32_t>(n);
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

File File::from_memory(Platform& platform, const InputSource& source) {
    File file;
    file.platform_ = &platform;
    // Empty memory still has an address, so that the File counts as open.
    static const std::uint8_t nothing = 0;
    file.in_bytes_ = source.bytes() ? source.bytes() : &nothing;
    file.in_size_ = source.bytes() ? source.size() : 0;
    platform.note_file(+1);
    return about(std::move(file), "the source");
}

File File::to_memory(Platform& platform, std::vector<std::uint8_t>& bytes) {
    File file;
    file.platform_ = &platform;
    file.out_bytes_ = &bytes;
    platform.note_file(+1);
    return file;
}

// Of memory: `count` bytes at the position, the vector growing as needed.
std::int32_t File::write_memory(const std::uint8_t* in, std::uint32_t count) {
    if (in_bytes_) {
        error_ = EBADF;
        return -1;
    }
    const std::uint64_t end = position_ + count;
    // A 32-bit system's memory ends before a 32-bit position plus a piece does.
    if (end > out_bytes_->max_size()) {
        error_ = ENOMEM;
        return -1;
    }
    // Bytes written at the end are appended, not first filled with zeros.
    if (position_ == out_bytes_->size()) {
        out_bytes_->insert(out_bytes_->end(), in, in + count);
    } else {
        if (out_bytes_->size() < end) out_bytes_->resize(static_cast<std::size_t>(end));
        if (count > 0)
            std::memcpy(out_bytes_->data() + static_cast<std::size_t>(position_), in, count);
    }
    position_ += count;
    return static_cast<std::int32_t>(count);
}

// ---- temporary files held in memory

File TempFile::create_in_memory() {
    armed_ = true;
    if (!platform_->begin(PlatformOp::create, path_)) return File::failed(0);
    bytes_.clear();
    made_in_memory_ = true;
    return File::about(File::to_memory(*platform_, bytes_), path_);
}

void TempFile::reserve(std::size_t bytes) {
    if (!in_memory_) return;
    try {
        bytes_.reserve(bytes);
    } catch (const std::bad_alloc&) {
        // The bytes grow as they are written instead; a failure then is a write error.
    }
}

// The bytes themselves, from their start, for reading and writing in place.
File TempFile::reopen_in_memory(PlatformOp op) {
    if (!made_in_memory_) return {};
    if (!platform_->begin(op, path_)) return File::failed(0);
    return File::about(File::to_memory(*platform_, bytes_), path_);
}

void TempFile::forget_memory() {
    bytes_ = {};
    made_in_memory_ = false;
}

// ---- temporary files: what does not depend on the system

TempFile::~TempFile() {
    release();
}

// A file left or planted under the fixed name is removed first (a link goes, not what it
// points to); the name is then made anew and refused if it appears again meanwhile, so
// nothing outside the temporary directory is ever written through it.
File TempFile::create() {
    armed_ = true;
    if (in_memory_) return create_in_memory();
    if (!remove_name()) return File::failed(errno);
    return create_new();
}

bool TempFile::identity(FileId& id) const {
    if (kept_fd_ < 0) return false;
    id = made_;
    return true;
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
        forget_memory();
        return true;
    }
    return remove_name();
}

bool TempFile::release() {
    if (!armed_) return true;
    armed_ = false;
    if (in_memory_) {
        forget_memory();
        return true;
    }
    if (kept_fd_ >= 0) {
        close_kept();
        // Another program's file under the name by now is not ours to remove.
        FileId now;
        if (!link_identity(now) || now != made_) return true;
    }
    return remove_name() || remove_name();
}

Result TempFile::check() const {
    if (kept_fd_ < 0) return {};
    FileId now;
    if (!link_identity(now) || now != made_) return Error::temp_file_changed;
    return {};
}

}  // namespace korumi
