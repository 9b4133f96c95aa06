// The BMP file the decoder writes: a BITMAPFILEHEADER and a BITMAPINFOHEADER (54 bytes,
// little-endian), the colour table, then the rows, bottom line first.
//
//   off size field            value written
//    0   2   bfType           "BM" (0x42, 0x4D)
//    2   4   bfSize           bfOffBits + stride * height
//    6   4   bfReserved1/2    0
//   10   4   bfOffBits        54 + 4 * colours: 118 at 16 colours, 1078 at 256
//   14   4   biSize           40
//   18   4   biWidth          width
//   22   4   biHeight         height, positive: rows stored bottom-up
//   26   2   biPlanes         1
//   28   2   biBitCount       4 or 8
//   30   4   biCompression    0 (BI_RGB)
//   34   4   biSizeImage      0
//   38   8   biX/YPelsPerMeter 0
//   46   4   biClrUsed        16 or 256
//   50   4   biClrImportant   0
//
// Colour table entries (RGBQUAD) are blue, green, red, 0; MAG palette entries are green,
// red, blue. Levels are copied unchanged.
//
// A row is bmp_stride bytes: the stored MAG line from its pixel first_pixel on (at 16
// colours an odd first_pixel moves every pixel by half a byte, the left pixel staying in
// the high nibble), the padding up to the stride included, and 0 where the stored line
// ends first. With first_pixel 0 the row is the line's first bmp_stride bytes.
#pragma once

#include <array>
#include <cstdint>

#include "korumi/bmp_format.hpp"

namespace korumi {

struct DecodePlan;

std::array<std::uint8_t, bmp_header_size> bmp_file_header(const DecodePlan& plan);

// Fills the plan.bmp_stride bytes of `row` from a stored line of plan.geometry.stride bytes.
void row_from_line(const DecodePlan& plan, const std::uint8_t* line, std::uint8_t* row);

}  // namespace korumi
