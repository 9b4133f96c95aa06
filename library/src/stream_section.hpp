// stream_section: one section of a MAG file (palette, flag_a, flag_b, pixels) as the bytes
// of a stream pass by. Every byte of the stream is offered to each section in stream
// order; a section keeps the part that lies in its range, so sections may overlap and
// come in any order. A held section keeps its range whole (the palette, flag_a); a queued
// one (flag_b, the pixel data) keeps bytes only until the line decoder takes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "byte_run.hpp"

namespace korumi {

// Stream positions [start, end).
struct StreamRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;

    // The part of `bytes`, which start at stream position `at`, that lies in the range.
    ByteRun part(std::uint64_t at, ByteRun bytes) const;
};

class HeldSection {
public:
    // Allocates the range's bytes (std::bad_alloc when it cannot).
    void reset(StreamRange range);
    void accept(std::uint64_t at, ByteRun bytes);

    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint64_t have() const { return have_; }
    bool full() const { return have_ == bytes_.size(); }

private:
    StreamRange range_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t have_ = 0;  // bytes from the range's start that have arrived
};

class QueuedSection {
public:
    void reset(StreamRange range) { range_ = range; }
    // std::bad_alloc when the queue cannot grow.
    void accept(std::uint64_t at, ByteRun bytes);

    ByteRun ready() const;
    // What is left of a run that ready() gave once the line decoder has taken its bytes.
    void taken_up_to(const ByteRun& rest) { head_ = bytes_.size() - rest.size; }
    // No more bytes will come once the stream has passed the range's end.
    bool ended(std::uint64_t position) const { return position >= range_.end; }
    std::size_t held() const { return bytes_.size() - head_; }

private:
    StreamRange range_;
    std::vector<std::uint8_t> bytes_;
    std::size_t head_ = 0;  // bytes of bytes_ already taken
};

}  // namespace korumi
