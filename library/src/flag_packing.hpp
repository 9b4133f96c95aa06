// The second pass of the encoder: every line of flag bytes XORed with the true flags of
// the line above, then split into flag_a (one bit per byte: non-zero or not) and flag_b
// (the non-zero bytes).
#pragma once

#include <cstdint>

#include "bmp_reader.hpp"
#include "korumi/platform.hpp"

namespace korumi {

// flag_a built bit by bit from bit 7 down; the bit position runs on across lines. The
// block it writes into starts zero-filled.
class FlagABuilder {
public:
    explicit FlagABuilder(std::uint8_t* bits) : bits_(bits) {}
    void push(bool set) {
        if (set) bits_[index_ / 8] |= static_cast<std::uint8_t>(0x80 >> (index_ % 8));
        ++index_;
    }
    // Sixteen bits at once: bit i of `set` (from the lowest) is the i-th bit pushed.
    void push16(std::uint32_t set);

private:
    std::uint8_t* bits_;
    std::uint64_t index_ = 0;
};

// XORs one line against the line above (none for the top line), marks each result in
// flag_a and appends the non-zero ones to `flag_b`. Returns the number appended.
std::uint32_t pack_line(const std::uint8_t* line, const std::uint8_t* above,
                        std::uint32_t flag_width, FlagABuilder& flag_a, std::uint8_t* flag_b);

struct PackingInputs {
    Block& flags;     // whole picture; in the file mode the line above and lines read
    File* flag_file;  // "krmimap.tmp", opened for reading, in the file mode
    Block& flag_a;
    Block& flag_b;                  // whole flag_b; in the file mode the bytes of the lines read
    File* flag_b_file;              // "krmiflg.tmp", created, in the file mode
    std::uint32_t flag_b_size = 0;  // even, padding included
};

Result flag_packing(const EncodePlan& plan, PackingInputs& io);

}  // namespace korumi
