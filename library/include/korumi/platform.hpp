// The platform layer: the file and memory services the conversions use, with the result
// rules they rely on, and a fault-injection seam for tests.
//
//   open for reading   a file, or an invalid one on failure
//   create             the file exists and is empty afterwards, or an invalid one
//   read               up to 65,535 bytes; the count read (short at the end of the file)
//                      or -1 on a reported failure
//   write              up to 65,535 bytes; the count written or -1 on failure
//   seek               to a 32-bit position from the start of the file
//   allocate           a zero-filled block of at most 65,535 bytes, or none on failure
//   remove             a file by name; a missing file is no error
//
// Files and blocks close and free themselves when their owner goes out of scope.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace korumi {

enum class PlatformOp : std::uint8_t { open, create, read, write, seek, allocate, remove };
inline constexpr std::size_t platform_op_count = 7;

const char* platform_op_name(PlatformOp op);

// One conversion's view of the platform. It counts every call and every file and block
// that is open, and lets a test make chosen calls fail. A conversion that is given none
// uses one of its own.
class Platform {
public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Makes the n-th call of op (counting from 1) fail; 0 disarms it.
    void fail_nth(PlatformOp op, std::uint64_t n) { plan(op) = {n, false}; }
    // Makes every call of op from the n-th on fail.
    void fail_from(PlatformOp op, std::uint64_t n) { plan(op) = {n, true}; }
    void clear_faults();
    // Called before every operation; tests use it to observe or slow a conversion.
    void set_hook(std::function<void(PlatformOp)> hook) { hook_ = std::move(hook); }

    std::uint64_t calls(PlatformOp op) const { return calls_[index(op)]; }
    int open_files() const { return open_files_; }
    int live_blocks() const { return live_blocks_; }
    // The most bytes held in blocks at one time, and the largest single block.
    std::uint64_t peak_block_bytes() const { return peak_block_bytes_; }
    std::uint32_t largest_block() const { return largest_block_; }

    // For the file and block owners: counts the call and tells whether it may go ahead.
    bool begin(PlatformOp op);
    void note_file(int delta) { open_files_ += delta; }
    void note_block(int delta) { live_blocks_ += delta; }
    void note_block_bytes(std::int64_t delta);

private:
    struct Fault {
        std::uint64_t nth = 0;
        bool onwards = false;
    };
    static std::size_t index(PlatformOp op) { return static_cast<std::size_t>(op); }
    Fault& plan(PlatformOp op) { return faults_[index(op)]; }

    std::array<Fault, platform_op_count> faults_{};
    std::array<std::atomic<std::uint64_t>, platform_op_count> calls_{};
    std::atomic<int> open_files_{0};
    std::atomic<int> live_blocks_{0};
    std::atomic<std::int64_t> block_bytes_{0};
    std::atomic<std::uint64_t> peak_block_bytes_{0};
    std::atomic<std::uint32_t> largest_block_{0};
    std::function<void(PlatformOp)> hook_;
};

class File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }

    static File open_read(Platform& platform, const std::string& path);
    static File create(Platform& platform, const std::string& path);
    // A new file for reading and writing; fails when the name exists (even as a link),
    // so a file planted under a fixed temporary name is never written through.
    static File create_new(Platform& platform, const std::string& path);
    // An existing file for reading and writing in place.
    static File open_update(Platform& platform, const std::string& path);

    bool is_open() const { return fd_ >= 0; }
    explicit operator bool() const { return is_open(); }

    // At most block_limit bytes per call. Both return the bytes moved, or -1.
    std::int32_t read(void* buffer, std::uint32_t count);
    std::int32_t write(const void* data, std::uint32_t count);
    bool seek(std::uint32_t position);
    // A seek and a read in one call; counted as both.
    std::int32_t read_at(std::uint32_t position, void* buffer, std::uint32_t count);
    void close();
    // Bytes in the file now, or -1 when the system cannot tell.
    std::int64_t size() const;
    // Whether `path` names this very file (the same device and inode).
    bool is_same_file(const std::string& path) const;

private:
    File(Platform& platform, int fd) : platform_(&platform), fd_(fd) {}

    Platform* platform_ = nullptr;
    int fd_ = -1;
};

// A zero-filled working block.
class Block {
public:
    Block() = default;
    Block(Block&& other) noexcept;
    Block& operator=(Block&& other) noexcept;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { release(); }

    // An empty Block when the size exceeds block_limit or the platform fails.
    static Block allocate(Platform& platform, std::uint32_t size);

    explicit operator bool() const { return bytes_ != nullptr; }
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::uint32_t size() const { return size_; }

private:
    void release();

    Platform* platform_ = nullptr;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::uint32_t size_ = 0;
};

// Removes a file by name. A missing file is no error; false only for a reported failure.
bool remove_file(Platform& platform, const std::string& path);

// A temporary file's name, removed when the owner goes out of scope if it was ever armed
// (that is, once the conversion decided to create it).
class TempFile {
public:
    TempFile(Platform& platform, std::string path) : platform_(&platform), path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& path() const { return path_; }
    File create();      // the name made anew: whatever stood there, a link too, goes first
    File create_new();  // see File::create_new
    File open_read();
    // Removes the file now (it is removed again at the end); false on a reported failure.
    bool remove();
    // Removes the file if it was ever armed, trying a second time when the first removal
    // fails, and disarms it; false when it is still there. The owner calls it when the
    // conversion ends so that a file left behind is reported.
    bool release();

private:
    Platform* platform_;
    std::string path_;
    bool armed_ = false;
};

}  // namespace korumi
