// What the decoder derives from a MagHeader before it creates the BMP file: the picture's
// geometry, the sizes of the sections and how each is read. Only bit 7 of screen_mode,
// x_start/x_end, y_start/y_end and the five offset and size fields are used.
//
// The stored lines are aligned to whole flag bytes, whatever the picture's left edge:
//
//                  16 colours (8 pixels a flag byte)     256 colours (4 pixels a flag byte)
//   xs             x_start - x_start mod 8               x_start - x_start mod 4
//   xe             x_end - x_end mod 8 + 7               x_end - x_end mod 4 + 3
//   flag_width     (xe - xs + 1) / 8                     (xe - xs + 1) / 4
//   unit_width     2 * flag_width                        2 * flag_width
//   stored line    4 * flag_width bytes                  4 * flag_width bytes
//
// The picture is x_end - x_start + 1 pixels wide; a BMP row is the stored line from pixel
// x_start - xs on, for as many pixels as the row holds with its padding, 0 past the end of
// the stored line. With x_start a multiple of 8 (16 colours) or 4 (256 colours) the stored
// line and the BMP row are the same bytes, so x_start 8 and x_end 647 decode like 0 and 639.
// y_start is a position only.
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
    // The stored MAG line: stride (= row_bytes) 4 * flag_width bytes, unit_width and
    // flag_width as in the table above.
    LineGeometry geometry;
    std::uint32_t first_pixel = 0;  // x_start - xs: pixels of the stored line left of the picture
    std::uint32_t bmp_stride = 0;   // bytes of a BMP row: the width's bytes rounded up to 4
    std::uint32_t flag_bytes = 0;   // N = flag_width * height: bits of flag_a that are used
    std::uint32_t flag_a_size = 0;  // flag_b_offset - flag_a_offset, read whole
    bool pixels_by_line = false;    // pixel_size above 32,767: read a stored line per line
    bool flag_b_by_line = false;    // flag_b_size above 32,767: read 2 * flag_width per line
    std::uint32_t off_bits = 0;     // 54 + 4 * colours
    std::uint32_t file_size = 0;    // off_bits + bmp_stride * height
};

// Checks the header and derives the plan; the first broken rule is the result.
//   too_large         x_end < x_start or y_end < y_start, a 16-bit size that wraps to 0,
//                     17 stored lines or flag_a above 65,535 bytes
//   inconsistent_mag  flag_b_offset before flag_a_offset, or flag_a too short for N bits
Result plan_decoding(const MagHeader& header, DecodePlan& plan);

// The bytes of the BMP file the decoder writes for a picture of this header's size and
// depth, whether or not the rest of the header holds.
std::uint64_t decoded_bmp_size(const MagHeader& header);

}  // namespace korumi
