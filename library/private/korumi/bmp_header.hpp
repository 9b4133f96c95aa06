// The two headers at the start of a bitmap file, read into one record: the file header
// and the information header of whichever kind the file has. Every reader of BMP files in
// this system (the encoder, the reader of today's BMP variants, the desktop converter's own
// converter and its search dialog) takes its fields from here and then applies its own
// rules; this module refuses nothing.
//
// Information headers, by biSize:
//
//   12           OS/2 1.x (BITMAPCOREHEADER): 16-bit width and height, no compression;
//                colour table entries of 3 bytes (blue, green, red)
//   40           BITMAPINFOHEADER (bmp_format.hpp); with BI_BITFIELDS the three masks
//                (red, green, blue) follow it, with BI_ALPHABITFIELDS four
//   52, 56       the same with the red, green and blue masks inside (56: and alpha)
//   108, 124     BITMAPV4HEADER and BITMAPV5HEADER: the masks inside, at offset 54
//   16 to 64     OS/2 2.x (but 40, 52 and 56, which are read as Windows ones): the fields
//                of BITMAPINFOHEADER as far as the header goes, the rest 0; its own
//                meanings of biCompression (3: Huffman 1D, 4: RLE24)
//
//   off size field (OS/2 1.x)
//   14   4   bcSize         12
//   18   2   bcWidth
//   20   2   bcHeight       stored bottom line first
//   22   2   bcPlanes
//   24   2   bcBitCount
//
//   off size field (the others, beyond the 40-byte header)
//   54   4   red mask       of BI_BITFIELDS pixels
//   58   4   green mask
//   62   4   blue mask
//   66   4   alpha mask     (56-, 108- and 124-byte headers, BI_ALPHABITFIELDS)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "korumi/private.hpp"

namespace korumi {

enum class BmpInfoKind : std::uint8_t {
    none,      // the bytes end before biSize
    windows,   // 40, 52, 56, 108 or 124 bytes
    os2_core,  // 12 bytes
    os2,       // OS/2 2.x: 16 to 64 bytes
    unknown,   // any other size: the fields are read at the offsets of the 40-byte header
};

inline constexpr std::uint32_t bmp_compression_rgb = 0;
inline constexpr std::uint32_t bmp_compression_rle8 = 1;
inline constexpr std::uint32_t bmp_compression_rle4 = 2;
inline constexpr std::uint32_t bmp_compression_bitfields = 3;        // OS/2 2.x: Huffman 1D
inline constexpr std::uint32_t bmp_compression_jpeg = 4;             // OS/2 2.x: RLE24
inline constexpr std::uint32_t bmp_compression_png = 5;              //
inline constexpr std::uint32_t bmp_compression_alpha_bitfields = 6;  // masks of four channels

struct BmpHeader {
    std::uint16_t bf_type = 0;  // "BM" is 0x4D42
    std::uint32_t file_size = 0;
    std::uint32_t off_bits = 0;
    std::uint32_t info_size = 0;
    BmpInfoKind kind = BmpInfoKind::none;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: the rows are stored top line first
    std::uint16_t planes = 0;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t size_image = 0;
    std::uint32_t clr_used = 0;
    // Red, green, blue and alpha, where the header gives them: inside a header of 52 bytes
    // or more (alpha from 56), or after a 40-byte one of BI_BITFIELDS (three) or
    // BI_ALPHABITFIELDS (four); 0 otherwise.
    std::array<std::uint32_t, 4> masks{};
    std::uint32_t mask_count = 0;        // masks the header gives: 0, 3 or 4
    std::uint32_t table_start = 0;       // file offset of the colour table: after the header and
                                         // the masks that follow a 40-byte one
    std::uint32_t table_entry_size = 4;  // 3 after an OS/2 1.x header
    // The bytes given held the whole of the information header and of the masks that
    // follow it. The fields of a part that is missing are 0.
    bool whole = false;

    bool top_down() const { return height < 0; }
    // The picture's lines, whichever way they are stored.
    std::uint32_t lines() const {
        return height < 0 ? 0u - static_cast<std::uint32_t>(height)
                          : static_cast<std::uint32_t>(height);
    }
};

// The headers from the first `size` bytes of a file. Reads nothing outside them.
KORUMI_PRIVATE BmpHeader parse_bmp_header(const std::uint8_t* bytes, std::size_t size);

}  // namespace korumi
