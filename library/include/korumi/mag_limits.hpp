// The sizes of picture that the MAG format holds and that this system's encoder takes, in
// one table. Every front end asks it before it works: from a file's header, with the most
// permissive depth while the depth is not known yet (a picture of direct colours before
// its colours are counted), and with the real depth once it is.
//
//   side           x_end and y_end are 16-bit numbers: 1 to 65,535 pixels each way
//   line window    17 lines of `stride` bytes in one block of 65,535 bytes: a stride of
//                  at most 3,852 bytes, 3,852 pixels at 256 colours and 7,704 at 16
//   flag_a         one block, of an even size: at most 65,534 bytes, the bits of
//                  524,272 flag bytes; flag_width x height must not exceed that, which
//                  is 2,097,088 pixels at 256 colours (4 pixels a flag byte) and
//                  4,194,176 at 16 colours (8), when the width is a whole number of flag
//                  bytes
#pragma once

#include <cstdint>
#include <string>

#include "korumi/error.hpp"
#include "korumi/export.hpp"
#include "korumi/mag_format.hpp"

namespace korumi {

inline constexpr std::uint32_t mag_max_side = 65535;

// What the encoder's blocks leave of a picture at one depth.
struct EncoderLimits {
    unsigned bits = 0;                       // 4: 16 colours; 8: 256 colours
    std::uint32_t max_stride = 0;            // bytes of a line in the line window
    std::uint32_t max_width = 0;             // pixels of a line of that stride
    std::uint32_t max_flag_a_size = 0;       // bytes
    std::uint32_t max_flag_bytes = 0;        // flag_width x height
    std::uint32_t pixels_per_flag_byte = 0;  // 8 or 4
    // Flag bytes x pixels each: the pixels of the largest picture whose width fills whole
    // flag bytes.
    constexpr std::uint64_t max_pixels() const {
        return std::uint64_t{max_flag_bytes} * pixels_per_flag_byte;
    }
};

namespace limits_detail {

constexpr EncoderLimits at_depth(unsigned bits) {
    EncoderLimits l;
    l.bits = bits;
    l.max_stride = block_limit / window_lines / 4 * 4;
    l.max_width = l.max_stride * 8 / bits;
    l.max_flag_a_size = block_limit & ~1u;
    l.max_flag_bytes = l.max_flag_a_size * 8;
    l.pixels_per_flag_byte = 32 / bits;
    return l;
}

}  // namespace limits_detail

inline constexpr EncoderLimits encoder_limits_16 = limits_detail::at_depth(4);
inline constexpr EncoderLimits encoder_limits_256 = limits_detail::at_depth(8);

// The depth a picture is held to while its own is not known: the one that takes the most.
inline constexpr unsigned most_permissive_bits = 4;

constexpr const EncoderLimits& encoder_limits(unsigned bits) {
    return bits == 8 ? encoder_limits_256 : encoder_limits_16;
}

// The table is the encoder's own arithmetic: the largest stride fills the window, one more
// group of 4 bytes does not; flag_a of the most flag bytes is the largest block, one more
// flag byte is not.
static_assert(window_lines * encoder_limits_256.max_stride <= block_limit);
static_assert(window_lines * (encoder_limits_256.max_stride + 4) > block_limit);
static_assert(flag_a_size_for(encoder_limits_256.max_flag_bytes) ==
              encoder_limits_256.max_flag_a_size);
static_assert(flag_a_size_for(encoder_limits_256.max_flag_bytes + 1) > block_limit - 1);
static_assert(encoder_limits_16.max_width == 7704 && encoder_limits_256.max_width == 3852);

// Whether the encoder takes a picture of width x height at `bits` (4 or 8): bad_dimensions
// for a side of 0, too_large beyond the table.
KORUMI_API Result check_encoder_size(std::uint32_t width, std::uint32_t height, unsigned bits);

// Why the encoder does not take it, with the numbers and what to try instead ("1,600 x
// 1,600 at 256 colours is more than this format's encoder takes: at most about 2.1 million
// pixels at 256 colours; try 16 colours or a smaller picture"); empty when it does.
// `depth_known` false: the depth is the most permissive one, not the picture's own, and
// the text names no number of colours.
KORUMI_API std::string encoder_size_refusal(std::uint32_t width, std::uint32_t height,
                                            unsigned bits, bool depth_known = true);

}  // namespace korumi
