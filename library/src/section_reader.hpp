// One data section of a MAG file (flag_b or the pixel data), read either whole into its
// block before the line loop or, when it is larger than a block holds, a block at a time:
// at the start of every line the block is refilled when it holds less than a line may
// take.
#pragma once

#include <algorithm>
#include <cstdint>

#include "byte_run.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/platform.hpp"

namespace korumi {

class SectionReader {
public:
    // `position` is the file position of the section's first byte (header_pos + offset);
    // `line_bytes` the window read per line when `by_line`.
    SectionReader(std::uint64_t position, std::uint32_t size, bool by_line,
                  std::uint32_t line_bytes)
        : position_(position), size_(size), by_line_(by_line), line_bytes_(line_bytes) {}

    std::uint32_t block_size() const {
        return by_line_ ? std::max(line_bytes_, in_memory_limit) : size_;
    }
    // The block must be allocated with block_size() bytes before the first read.
    Block& block() { return block_; }

    // A whole section is read once, before the line loop; a per-line one does nothing here.
    Result read_whole(File& mag);
    // A per-line section makes sure the block holds what one line may take (or the rest
    // of the section), reading on after the bytes taken so far.
    Result start_line(File& mag);
    // The bytes of the section the block holds and nothing has taken yet: as far as both
    // the section's size and the file reach, so that flags that ask for more than the
    // file holds are seen as such instead of being fed zeros.
    ByteRun ready() const { return {block_.data() + cursor_, available_ - cursor_}; }
    // What is left of a run that ready() gave once the line decoder has taken its bytes.
    void taken_up_to(const ByteRun& rest) { cursor_ = available_ - rest.size; }

private:
    Result fill(File& mag, std::uint64_t at, std::uint32_t want);

    std::uint64_t position_;
    std::uint32_t size_;
    bool by_line_;
    std::uint32_t line_bytes_;
    Block block_;
    std::uint32_t consumed_ = 0;   // bytes taken before the block's current contents
    std::uint32_t cursor_ = 0;     // bytes taken from the block's current contents
    std::uint32_t available_ = 0;  // bytes of the block that hold section data
    bool short_read_ = false;      // the last fill met the end of the file
};

}  // namespace korumi
