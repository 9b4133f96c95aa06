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
//
// platform.cpp holds the POSIX calls, platform_windows.cpp the Windows ones (CreateFileA,
// ReadFile, ...; a descriptor there is a C runtime descriptor of a Windows handle, as
// _open_osfhandle makes it), platform_common.cpp what both share.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "korumi/error.hpp"
#include "korumi/io.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/private.hpp"

namespace korumi {

enum class PlatformOp : std::uint8_t { open, create, read, write, seek, allocate, remove };
inline constexpr std::size_t platform_op_count = 7;

const char* platform_op_name(PlatformOp op);

// One conversion's view of the platform. It counts every call and every file and block
// that is open. A conversion that is given none uses one of its own. (The tests make
// chosen calls fail through a platform of their own, derived from this one.)
class Platform {
public:
    Platform() = default;
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
    virtual ~Platform() = default;

    std::uint64_t calls(PlatformOp op) const { return calls_[index(op)]; }
    int open_files() const { return open_files_; }
    int live_blocks() const { return live_blocks_; }
    // The most bytes held in blocks at one time, and the largest single block.
    std::uint64_t peak_block_bytes() const { return peak_block_bytes_; }
    std::uint32_t largest_block() const { return largest_block_; }

    // For the file and block owners: counts the call and tells whether it may go ahead.
    // `subject` says what the call is on: a file's name, "the source", "a block".
    bool begin(PlatformOp op, std::string_view subject = {});
    void note_file(int delta) { open_files_ += delta; }
    void note_block(int delta) { live_blocks_ += delta; }
    void note_block_bytes(std::int64_t delta);

protected:
    static std::size_t index(PlatformOp op) { return static_cast<std::size_t>(op); }
    // Before each call is counted, and whether its n-th call (from 1) may go ahead: every
    // call may, unless a derived platform says otherwise.
    virtual void before(PlatformOp /*op*/, std::string_view /*subject*/) {}
    virtual bool permits(PlatformOp /*op*/, std::uint64_t /*n*/) { return true; }

private:
    std::array<std::atomic<std::uint64_t>, platform_op_count> calls_{};
    std::atomic<int> open_files_{0};
    std::atomic<int> live_blocks_{0};
    std::atomic<std::int64_t> block_bytes_{0};
    std::atomic<std::uint64_t> peak_block_bytes_{0};
    std::atomic<std::uint32_t> largest_block_{0};
};

// The identity of a file: its device and inode.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId& a, const FileId& b) {
        return a.device == b.device && a.inode == b.inode;
    }
    friend bool operator!=(const FileId& a, const FileId& b) { return !(a == b); }
};

// An open file, or one handed over by the caller (a descriptor it keeps, or memory).
// A File that failed to open is invalid and keeps the system's reason in error().
class KORUMI_PRIVATE File {
public:
    File() = default;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() { close(); }

    // A source by name. Opening never waits (a pipe without a writer opens at once); a
    // directory is refused (EISDIR), a pipe or a device opens but is_regular() says so.
    static File open_read(Platform& platform, const std::string& path);
    static File create(Platform& platform, const std::string& path);
    // The caller's source or destination, from position 0; a descriptor is not closed.
    static File attach(Platform& platform, const InputSource& source);
    static File attach(Platform& platform, OutputSink& sink);

    bool is_open() const { return fd_ >= 0 || in_bytes_ || out_bytes_; }
    explicit operator bool() const { return is_open(); }
    // The platform the file counts its calls with.
    Platform* platform() const { return platform_; }
    // errno of the last failed open, read, write or seek; 0 when the system gave none.
    int error() const { return error_; }
    // A plain file (or memory), which can be sized and read at any position.
    bool is_regular() const;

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
    // The first position at or after `from` where the file holds data; a file with holes
    // (a sparse file) reads zeros up to there. `from` itself when the system cannot tell,
    // -1 when only a hole follows.
    std::int64_t next_data(std::uint64_t from) const;
    // The device and inode of an open descriptor; none for memory or a failure.
    bool identity(FileId& id) const;

private:
    friend class TempFile;
    File(Platform& platform, int fd, bool owned = true)
        : platform_(&platform), fd_(fd), owns_fd_(owned) {}
    static File failed(int error);
    static File about(File file, std::string_view subject);
    static File from_memory(Platform& platform, const InputSource& source);
    static File to_memory(Platform& platform, std::vector<std::uint8_t>& bytes);
    std::int32_t read_memory(std::uint64_t at, std::uint8_t* out, std::uint32_t count);
    std::int32_t write_memory(const std::uint8_t* in, std::uint32_t count);

    Platform* platform_ = nullptr;
    int fd_ = -1;
    bool owns_fd_ = true;
    const std::uint8_t* in_bytes_ = nullptr;  // memory source
    std::size_t in_size_ = 0;
    std::vector<std::uint8_t>* out_bytes_ = nullptr;  // memory destination
    std::uint64_t position_ = 0;                      // of memory
    int error_ = 0;
    std::string subject_;  // what the platform is told the calls are on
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

// Writes any number of bytes, in pieces of at most `piece` bytes (at most block_limit):
// one platform write each; write_error with the system's reason on the first failure.
KORUMI_PRIVATE Result write_all(File& file, const void* data, std::size_t size,
                                std::uint32_t piece);

// A temporary file of one conversion, under a fixed name in the temporary directory. The
// file is made exclusively; from then on it is only ever reached through the descriptor
// that made it, and its name only to check that it still leads to that file (device and
// inode) and to remove it. Another program that removes or replaces the name therefore
// never makes the conversion read or write anything else: check() reports it.
class KORUMI_PRIVATE TempFile {
public:
    // `path`: the name, relative to the current directory.
    TempFile(Platform& platform, std::string path);
    // `name` inside the open directory `dir_fd` (which the caller keeps open); `path` is
    // how the file is named to people.
    TempFile(Platform& platform, int dir_fd, std::string name, std::string path);
    // A temporary file held in memory, for conversions that touch no file system.
    struct InMemory {};
    TempFile(Platform& platform, InMemory, std::string name);
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();

    const std::string& path() const { return path_; }
    const std::string& name() const { return name_; }
    int dir_fd() const { return dir_fd_; }
    File create();  // the name made anew: whatever stood there, a link too, goes first
    // Of a file held in memory: room for `bytes` bytes, so that writing up to them moves
    // nothing (a file on disk, or memory that cannot be had, are left as they are).
    void reserve(std::size_t bytes);
    // A new file for reading and writing; fails when the name exists (even as a link),
    // so a file planted under the fixed name is never written through.
    File create_new();
    // The file made, from its start: for reading, or for reading and writing in place.
    // Invalid when it was never made or the name no longer leads to it (check() tells).
    File open_read();
    File open_update();
    // temp_file_changed when the file was made and its name no longer leads to it.
    Result check() const;
    // The device and inode of the file made; false when none was made.
    bool identity(FileId& id) const;
    // The device and inode of what the name leads to now (a link followed); false when it
    // leads to nothing.
    bool name_identity(FileId& id) const;
    // Removes the file now (it is removed again at the end); false on a reported failure.
    bool remove();
    // Removes the file if it was ever armed, trying a second time when the first removal
    // fails, and disarms it; false when it is still there. A name that leads to another
    // program's file by now is left alone. The owner calls it when the conversion ends so
    // that a file left behind is reported.
    bool release();

private:
    File reopen(PlatformOp op);
    bool remove_name();
    // The system's side: the identity of the name itself (a link not followed), and the
    // kept descriptor closed.
    bool link_identity(FileId& id) const;
    void close_kept();
    // The parts held in memory, the same on every system.
    File create_in_memory();
    File reopen_in_memory(PlatformOp op);
    void forget_memory();

    Platform* platform_;
    int dir_fd_;
    std::string name_;
    std::string path_;
    bool armed_ = false;
    int kept_fd_ = -1;  // a descriptor of the file made, for reading it back
    FileId made_{};
    bool in_memory_ = false;
    bool made_in_memory_ = false;
    std::vector<std::uint8_t> bytes_;  // in memory: the file's content
};

// The identity (device and inode) of what a path leads to now, a link followed; and of an
// open directory descriptor (on Windows none: the temporary directory is only named). False
// when there is none.
bool path_identity(const std::string& path, FileId& id);
bool directory_identity(int dir_fd, FileId& id);
// The target of the symbolic link `path`; false when it is none (on Windows always false:
// a link there is only known by the identity of the file it leads to).
bool link_target(const std::string& path, std::string& target);
// Where the last part of a path begins: after the last "/" (on Windows also "\\" and a
// drive's ":"); 0 when there is none.
std::size_t name_start(std::string_view path);
// Whether the last byte of `text` is the second byte of a double-byte character of the
// ANSI code page (Windows, where in code page 932 that byte may be 0x5C, the "\" of a
// path); never on POSIX.
bool ends_in_double_byte(std::string_view text);

}  // namespace korumi
