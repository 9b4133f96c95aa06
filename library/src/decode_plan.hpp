// What the decoder derives from a MagHeader before it creates the BMP file: the picture's
// geometry, the sizes of the sections and how each is read. Only bit 7 of screen_mode,
// x_start/x_end, y_start/y_end and the five offset and size fields are used; the position
// itself is ignored, so x_start 8 and x_end 647 decode like 0 and 639.
#pragma once

#include <cstdint>

#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"

namespace korumi {

struct DecodePlan {
    std::uint32_t width = 0;   // x_end - x_start + 1
    std::uint32_t height = 0;  // y_end - y_start + 1
    unsigned bits_per_pixel = 0;
    std::uint32_t colours = 0;          // 16 or 256, by bit 7 of screen_mode
    std::uint32_t palette_entries = 0;  // entries that lie before flag_a_offset (the rest are 0)
    LineGeometry geometry;
    std::uint32_t flag_bytes = 0;   // N = flag_width * height: bits of flag_a that are used
    std::uint32_t flag_a_size = 0;  // flag_b_offset - flag_a_offset, read whole
    bool pixels_by_line = false;    // pixel_size above 32,767: read stride bytes per line
    bool flag_b_by_line = false;    // flag_b_size above 32,767: read 2 * flag_width per line
    std::uint32_t off_bits = 0;     // 54 + 4 * colours
    std::uint32_t file_size = 0;    // off_bits + stride * height
};

// Checks the header and derives the plan; the first broken rule is the result.
//   too_large         x_end < x_start or y_end < y_start, a 16-bit size that wraps to 0,
//                     17 * stride or flag_a above 65,535 bytes
//   inconsistent_mag  flag_b_offset before flag_a_offset, or flag_a too short for N bits
Result plan_decoding(const MagHeader& header, DecodePlan& plan);

}  // namespace korumi
