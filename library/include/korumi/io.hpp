// Where a conversion reads its source and writes its result when the caller hands them
// over instead of naming files: an open descriptor or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korumi {

// The library's own view of the file and memory services. Callers of the API pass none
// (nullptr): each conversion then uses one of its own.
class Platform;

// Where a conversion reads its source when the caller hands it over instead of naming it:
// an open descriptor of a regular file (read from position 0 with seeks; the caller keeps
// and closes it) or bytes in memory (the caller keeps them alive during the call).
class InputSource {
public:
    static InputSource descriptor(int fd) { return InputSource(fd, nullptr, 0); }
    static InputSource memory(const std::uint8_t* bytes, std::size_t size) {
        return InputSource(-1, bytes, size);
    }
    int fd() const { return fd_; }
    const std::uint8_t* bytes() const { return bytes_; }
    std::size_t size() const { return size_; }

private:
    InputSource(int fd, const std::uint8_t* bytes, std::size_t size)
        : fd_(fd), bytes_(bytes), size_(size) {}
    int fd_;
    const std::uint8_t* bytes_;
    std::size_t size_;
};

// Where a conversion writes its result when the caller does not name a file: an open
// descriptor that the caller made (a regular file, written from position 0 with seeks;
// the caller keeps and closes it), or memory (the vector is emptied, then holds the file).
class OutputSink {
public:
    static OutputSink descriptor(int fd) { return OutputSink(fd, nullptr); }
    static OutputSink memory(std::vector<std::uint8_t>& bytes) { return OutputSink(-1, &bytes); }
    int fd() const { return fd_; }
    std::vector<std::uint8_t>* bytes() const { return bytes_; }

private:
    OutputSink(int fd, std::vector<std::uint8_t>* bytes) : fd_(fd), bytes_(bytes) {}
    int fd_;
    std::vector<std::uint8_t>* bytes_;
};

}  // namespace korumi
