// The first pass of the encoder: the flag of every pixel unit, and the units that have to
// be stored because no copy position holds them.
#pragma once

#include <array>
#include <cstdint>

#include "bmp_reader.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/platform.hpp"
#include "line_window.hpp"

namespace korumi {

// Finds the flags of line y (counted from the top). The first position in search_order
// whose source lies inside the picture (dx not above the unit's index, dy not above y)
// and holds an equal unit wins. `flags` (unit_width / 2 bytes, all 0) receives the flag
// bytes, even unit in the high nibble; `stored` receives the units without a match.
// Returns the number of stored units.
std::uint32_t search_line(const std::uint8_t* const* lines, std::uint32_t unit_width,
                          std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored);

// The same search comparing at most `vector_bits` bits at once (256, 128, or 0 for no
// vectors): 256 with one vector where the processor has 256-bit vectors, otherwise with
// two of 128 bits; for the tests of every path.
std::uint32_t search_line_upto(const std::uint8_t* const* lines, std::uint32_t unit_width,
                               std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored,
                               unsigned vector_bits);

// The same search, 256 bits at once as two vectors of 128 bits, the way of WebAssembly and
// of processors without 256-bit vectors: for the tests of that path on every processor.
std::uint32_t search_line_pairs(const std::uint8_t* const* lines, std::uint32_t unit_width,
                                std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored);

// The same search one unit at a time, for processors without vector instructions and
// for the units at the ends of a line.
std::uint32_t search_units(const std::uint8_t* const* lines, std::uint32_t first, std::uint32_t end,
                           std::uint32_t y, std::uint8_t* flags, std::uint8_t* stored);

// Where the pass leaves its results: the whole picture's flag bytes and stored units in
// the blocks, or, in the file modes, appended to their temporary files through the
// blocks, which then collect as many whole lines as they hold before each write.
struct SearchOutputs {
    Block& flags;
    File* flag_file;  // "krmimap.tmp" when the flags go to a file
    Block& pixels;
    File* pixel_file;                // "krmipic.tmp" when the pixel data goes to a file
    std::uint32_t stored_units = 0;  // over the whole picture
    unsigned threads = 1;            // bands searched side by side, a thread each (1: none)
};

// Reads every line from the top down through `rows` into the window and searches it.
// With more than one thread, lines are read in batches and the lines of a batch searched
// in bands side by side (a line's flags depend only on its pixels and those of the 16
// lines above), then handed on in their order: the same flags and stored units as on one
// thread. `rows_per_thread`: bytes of rows that each thread takes at least.
Result flag_search(RowReader& rows, const EncodePlan& plan, Block& window, SearchOutputs& out,
                   unsigned threads, std::uint32_t rows_per_thread);

}  // namespace korumi
