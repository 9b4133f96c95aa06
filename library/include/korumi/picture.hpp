// The codec on pictures in memory. A Picture holds one palette index per byte at both
// depths, rows top line first; the functions read MAG and BMP bytes handed over in memory
// (or open), and write to an OutputSink. They run the same stages as the conversions
// between named files - BMP reader, flag search, flag packing, MAG writer and the decoder's
// line decoder (through the stream decoder of mag_stream.hpp, which hands its lines
// straight to the picture) - with everything in memory: no busy guard, no temporary files,
// no names.
// Calls on different pictures may run at the same time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korumi/error.hpp"
#include "korumi/export.hpp"
#include "korumi/io.hpp"
#include "korumi/mag_info.hpp"

namespace korumi {

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bits = 8;          // 4 (16 colours) or 8 (256 colours)
    std::uint32_t colours = 0;  // palette entries in use, at most 16 or 256
    std::array<std::array<std::uint8_t, 3>, 256> palette{};  // red, green, blue
    std::uint32_t stride = 0;          // bytes from one row to the next, at least width
    std::vector<std::uint8_t> pixels;  // stride * height: rows top line first, an index a byte
    // screen_mode bits 0, 1 and 2 of a MAG file: they describe the picture and change none
    // of its pixels or levels.
    bool two_hundred_lines = false;  // pixels twice as tall as wide
    bool eight_colours = false;
    bool digital_palette = false;

    std::uint8_t at(std::uint32_t x, std::uint32_t y) const { return pixels[y * stride + x]; }
};

// MAG bytes to a picture, and what the file says of itself (header texts, fields,
// section sizes) when `info` is given.
KORUMI_API Result decode_mag(const InputSource& source, Picture& picture, MagInfo* info = nullptr);

struct PictureEncodeOptions {
    // The palette levels as the picture gives them; otherwise each non-zero level has its
    // low four bits set, as the conversions of BMP files do.
    bool exact_levels = false;
    // Threads for the flag search, as EncodeOptions::threads: the bytes never depend on it.
    unsigned threads = 1;
};

// The palette entries that a picture's pixels reach: one more than its highest index.
KORUMI_API std::uint32_t colours_reached(const Picture& picture);

// A picture to MAG bytes. The palette is always written whole (16 or 256 entries, those
// the picture does not use 0), so that every reader finds flag_a where it expects it;
// screen_mode bit 7 follows the depth and bit 0 the 200-line flag, bits 1 and 2 are 0.
// `header_text` is as for the conversions of named files. A pixel whose index is not below
// `colours` (and so, at 4 bits, one of 16 or more) is refused with index_not_in_palette,
// said of the first such pixel, top line first and left to right.
KORUMI_API Result encode_mag(const Picture& picture, const std::string& header_text,
                             OutputSink& sink, const PictureEncodeOptions& options = {});

// A BMP file as the encoder takes it (16 or 256 colours, uncompressed, the 40-, 108- or
// 124-byte header) to a picture whose palette holds the BMP's levels as they stand (of a
// table longer than the depth can index, the entries the pixels can reach). Of a table
// shorter than the pixels' indices reach, `colours` counts the entries they reach, those
// beyond the table black, as the decoder of a MAG file made from the BMP shows them.
KORUMI_API Result read_bmp(const InputSource& source, Picture& picture);

// A picture to the BMP file the decoder writes: the 40-byte header, the whole 16- or
// 256-entry table, rows bottom line first and padded with 0. Indices are checked as
// encode_mag checks them.
KORUMI_API Result write_bmp(const Picture& picture, OutputSink& sink);

}  // namespace korumi
