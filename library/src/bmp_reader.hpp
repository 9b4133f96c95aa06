// The BMP input of the encoder: the 54-byte header, the checks, the picture's geometry
// and storage modes, the colour table, and the rows read from the top line down.
//
// BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes, or the 108-byte V4 and the
// 124-byte V5 headers, which begin with the same fields), little-endian, as
// parse_bmp_header reads them:
//
//   off size field            used as
//    0   2   bfType           must be "BM" (0x4D42)
//    2   4   bfSize           not looked at
//   10   4   bfOffBits        where the rows start, when it lies beyond the colour table
//   14   4   biSize           40, 108 or 124 (12: an OS/2 header, refused)
//   18   4   biWidth          pixels per row, 1 or more
//   22   4   biHeight         rows, 1 or more (stored bottom row first; negative: top-down,
//                             refused)
//   28   2   biBitCount       4 or 8
//   30   4   biCompression    must be 0 (BI_RGB)
//   34   4   biSizeImage      0, or the bytes of all rows: when it holds stride x height
//                             bytes or more, sets the distance between rows; smaller: as 0
//   46   4   biClrUsed        colour table entries; 0 means 16 or 256
//
// The colour table follows the information header, at 14 + biSize, 4 bytes per entry
// (blue, green, red, reserved). The rows start at bfOffBits when it leaves a gap after the
// table, and right after the table otherwise (writers that put 0 or a wrong small value
// there still convert). A file that ends before the last byte of its highest row, or
// that shrinks while it is read, is refused.
#pragma once

#include <array>
#include <cstdint>

#include "korumi/bmp_format.hpp"
#include "korumi/bmp_header.hpp"
#include "korumi/convert.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_limits.hpp"
#include "korumi/platform.hpp"
#include "korumi/storage_thresholds.hpp"

namespace korumi {

// The colour table is one block of at most 65,535 bytes, 4 bytes per entry.
inline constexpr std::uint32_t max_colours = block_limit / 4;  // 16,383

// Everything the encoder derives from the header before it reads a pixel.
struct EncodePlan {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bits_per_pixel = 0;
    std::uint32_t colours = 0;
    LineGeometry geometry;
    std::uint32_t row_step = 0;      // distance between rows in the file
    std::uint32_t table_start = 0;   // file offset of the colour table: 14 + biSize
    std::uint32_t row_start = 0;     // file offset of the rows: after the table, or bfOffBits
    std::uint32_t rows_end = 0;      // row_start + row_step * height
    bool clear_last_nibble = false;  // odd width at 4 bits: the padding pixel becomes 0
    std::uint32_t flag_bytes = 0;    // N = flag_width * height
    std::uint32_t flag_a_size = 0;
    bool pixels_in_file = false;
    bool flags_in_file = false;
};

// Reads the header from the start of `bmp`: not_a_bmp for a file without the signature or
// shorter than 54 bytes, os2_bmp for an OS/2 1.x file (whose fields the header then holds
// as far as the file went).
Result read_bmp_header(File& bmp, BmpHeader& header);

// Checks the header and derives the plan; the first broken rule is the result.
Result plan_encoding(const BmpHeader& header, const StorageThresholds& thresholds,
                     EncodePlan& plan);

// The rows must lie in the file: a BMP cut short would otherwise become a picture of
// repeated lines. The highest byte read is row_start + row_step * (height - 1) + row_bytes.
Result check_rows_in_file(const File& bmp, const EncodePlan& plan);

// Reads the colour table that follows the information header and converts it into the MAG palette
// (green, red, blue, each non-zero level with its low four bits set).
// With `exact_levels` the levels are copied as they stand.
Result read_palette(File& bmp, const EncodePlan& plan, Block& colour_table, Block& palette,
                    bool exact_levels = false);

// Reads rows into a line buffer from the top line of the picture down, going backwards
// from the end of the rows. The rows are fetched a block at a time: one read brings in as
// many rows below the current one as the block holds.
class RowReader {
public:
    RowReader(File& bmp, const EncodePlan& plan, Block& chunk)
        : bmp_(bmp), plan_(plan), chunk_(chunk), position_(plan.rows_end) {}
    // Fills the first row_bytes of `line` with the next line. A file that ends before the
    // row does (it shrank since the check of its size) gives truncated_bmp.
    Result read_next(std::uint8_t* line);

private:
    Result fetch(std::uint32_t row_end);

    File& bmp_;
    const EncodePlan& plan_;
    Block& chunk_;
    std::uint32_t position_;
    std::uint32_t chunk_start_ = 0;  // file position of the block's first byte
    std::uint32_t chunk_end_ = 0;    // the end of the range asked for (0: nothing yet)
    std::uint32_t chunk_valid_ = 0;  // the end of the bytes the file gave
};

}  // namespace korumi
