// The Windows bitmap file as this system reads and writes it: a BITMAPFILEHEADER (14
// bytes) and an information header (the 40-byte BITMAPINFOHEADER; readers also meet the
// 52-, 56-, 108- and 124-byte ones and the OS/2 2.x ones of 16 to 64 bytes, which begin
// with the same fields, and the 12-byte OS/2 1.x one, whose fields are of other sizes:
// bmp_header.hpp), little-endian, then the colour table, then the rows, bottom line first,
// each padded to a multiple of 4 bytes.
//
//   off size field            meaning
//    0   2   bfType           "BM" (0x4D42)
//    2   4   bfSize           bytes of the file
//   10   4   bfOffBits        file offset of the rows
//   14   4   biSize           bytes of the information header: 40, 108, 124 (12: OS/2)
//   18   4   biWidth          pixels per row
//   22   4   biHeight         rows; negative: stored top line first
//   26   2   biPlanes         1
//   28   2   biBitCount       bits per pixel
//   30   4   biCompression    0: uncompressed (BI_RGB)
//   34   4   biSizeImage      0, or the bytes of all rows
//   38   4   biXPelsPerMeter
//   42   4   biYPelsPerMeter
//   46   4   biClrUsed        colour table entries; 0: 2 to the power of biBitCount
//   50   4   biClrImportant
//
// The colour table follows the information header, 4 bytes per entry (RGBQUAD): blue,
// green, red, reserved. MAG palette entries are 3 bytes: green, red, blue.
#pragma once

#include <cstdint>

namespace korumi {

inline constexpr std::uint16_t bmp_signature = 0x4D42;       // "BM"
inline constexpr std::uint32_t bmp_file_header_size = 14;    // BITMAPFILEHEADER
inline constexpr std::uint32_t bmp_info_v3 = 40;             // BITMAPINFOHEADER
inline constexpr std::uint32_t bmp_info_v3_rgb_masks = 52;   // with the red, green, blue masks
inline constexpr std::uint32_t bmp_info_v3_rgba_masks = 56;  // and the alpha mask
inline constexpr std::uint32_t bmp_info_v4 = 108;            // BITMAPV4HEADER
inline constexpr std::uint32_t bmp_info_v5 = 124;            // BITMAPV5HEADER
inline constexpr std::uint32_t bmp_info_os2 = 12;            // BITMAPCOREHEADER (OS/2 1.x)
inline constexpr std::uint32_t bmp_info_os2_v2_min = 16;     // OS/2 2.x: 16 to 64 bytes
inline constexpr std::uint32_t bmp_info_os2_v2 = 64;
inline constexpr std::uint32_t bmp_header_size = bmp_file_header_size + bmp_info_v3;  // 54
inline constexpr std::uint32_t bmp_table_entry_size = 4;                              // RGBQUAD

// File offsets of the header fields.
namespace bmp_field {
inline constexpr std::uint32_t type = 0;
inline constexpr std::uint32_t file_size = 2;
inline constexpr std::uint32_t off_bits = 10;
inline constexpr std::uint32_t info_size = 14;
inline constexpr std::uint32_t width = 18;
inline constexpr std::uint32_t height = 22;
inline constexpr std::uint32_t planes = 26;
inline constexpr std::uint32_t bit_count = 28;
inline constexpr std::uint32_t compression = 30;
inline constexpr std::uint32_t size_image = 34;
inline constexpr std::uint32_t clr_used = 46;
// The OS/2 1.x header's fields.
inline constexpr std::uint32_t core_width = 18;
inline constexpr std::uint32_t core_height = 20;
inline constexpr std::uint32_t core_planes = 22;
inline constexpr std::uint32_t core_bit_count = 24;
}  // namespace bmp_field

// Colour table entries (blue, green, red, 0) from MAG palette entries (green, red, blue),
// the levels copied unchanged.
inline void colour_table_from_palette(const std::uint8_t* palette, std::uint32_t colours,
                                      std::uint8_t* table) {
    for (std::uint32_t n = 0; n < colours; ++n, palette += 3, table += 4) {
        table[0] = palette[2];  // blue
        table[1] = palette[0];  // green
        table[2] = palette[1];  // red
        table[3] = 0;
    }
}

// MAG palette entries (green, red, blue) from colour table entries; `level` turns each
// level as it is taken (the encoder's level fill, or none).
template <typename Level>
void palette_from_colour_table(const std::uint8_t* table, std::uint32_t colours,
                               std::uint8_t* palette, Level level) {
    for (std::uint32_t n = 0; n < colours; ++n, table += 4, palette += 3) {
        palette[0] = level(table[1]);  // green
        palette[1] = level(table[2]);  // red
        palette[2] = level(table[0]);  // blue
    }
}

}  // namespace korumi
