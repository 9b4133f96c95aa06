// Helpers of the decoder tests: MAG files assembled by hand from their parts, and the BMP
// files the decoder writes taken apart again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korumi/mag_format.hpp"
#include "test_support.hpp"

namespace korumi::test {

// The parts of a MAG file, written in this order: text, 0x1A, header, palette, flag_a,
// flag_b, pixels, trailer. The header is written as it stands; set_offsets() makes the
// sections follow each other without gaps.
struct MagFile {
    std::string text = build_header_text({"TEST", "DECODER", ""});
    MagHeader header;
    Bytes palette;
    Bytes flag_a;
    Bytes flag_b;
    Bytes pixels;
    Bytes trailer;  // bytes after the pixel data

    void set_offsets();
    Bytes bytes() const;
    std::uint32_t header_pos() const { return static_cast<std::uint32_t>(text.size() + 1); }
    // File position of a header offset.
    std::size_t at(std::uint32_t offset) const { return header_pos() + std::size_t{offset}; }
};

// A picture given as its true flags (one per unit, line by line) and its stored units
// (the units whose flag is 0, in order): the flag bytes are XORed line by line and packed
// into flag_a and flag_b as the format describes, the palette is a grey ramp of 16 or 256
// entries and the offsets follow each other.
MagFile pack_mag(std::uint16_t width, std::uint16_t height, unsigned bits,
                 const std::vector<std::uint8_t>& flags, const Bytes& pixels);
// A picture whose every unit is stored (all flags 0): `lines` holds height * stride bytes.
MagFile pack_stored(std::uint16_t width, std::uint16_t height, unsigned bits, const Bytes& lines);

// Three lines of 4 units at 256 colours with copies on lines 1 and 2, so that flag_b and
// the pixel data are both read.
MagFile three_lines();
// The same picture with both sections read line by line.
MagFile three_lines_by_line();

// A BMP file as the decoder writes it, taken apart with the offsets of its own header.
struct BmpFile {
    std::uint32_t file_size = 0, off_bits = 0, info_size = 0, compression = 0, size_image = 0;
    std::uint32_t clr_used = 0, clr_important = 0;
    std::int32_t width = 0, height = 0;
    std::uint16_t planes = 0, bit_count = 0;
    Bytes colour_table;       // 4 bytes per entry
    std::vector<Bytes> rows;  // top line first, each a whole padded row
};
BmpFile parse_bmp(const Bytes& bytes);

// Pixel value x of a row at 4 or 8 bits per pixel (left pixel in the high nibble).
std::uint8_t pixel_at(const Bytes& row, unsigned bits, std::uint32_t x);

}  // namespace korumi::test
