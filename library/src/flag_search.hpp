// The first pass of the encoder: the flag of every pixel unit, and the units that have to
// be stored because no copy position holds them.
#pragma once

#include <cstdint>

#include "bmp_reader.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/platform.hpp"

namespace korumi {

// Finds the flags of line y, the line held in line 16 of the 17-line window. The first
// position in search_order whose source lies inside the picture and holds an equal unit
// wins. `flags` (flag_width bytes, all 0) receives the flag bytes, even unit in the high
// nibble; `stored` receives the units without a match. Returns the number of stored units.
std::uint32_t search_line(const std::uint8_t* window, std::uint32_t stride, std::uint32_t y,
                          const BackDistances& distances, std::uint8_t* flags,
                          std::uint8_t* stored);

// Where the pass leaves its results: the whole picture's flag bytes and stored units in
// the blocks, or, in the file modes, each line's appended to its temporary file.
struct SearchOutputs {
    Block& flags;
    File* flag_file;  // "krmimap.tmp" when the flags go to a file
    Block& pixels;
    File* pixel_file;                // "krmipic.tmp" when the pixel data goes to a file
    std::uint32_t stored_units = 0;  // over the whole picture
};

// Reads every line from the top down through `rows` into `window` and searches it.
Result flag_search(RowReader& rows, const EncodePlan& plan, Block& window, SearchOutputs& out);

}  // namespace korumi
