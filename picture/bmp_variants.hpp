// The BMP files that today's programs write and the library's file encoder refuses: rows
// stored top line first, RLE4 and RLE8, the OS/2 1.x and 2.x headers, 1- and 2-bit
// palettes (widened to 16 colours), and pixels of direct colours: 16 bits (5-5-5, or any
// bit fields such as 5-6-5), 24 bits, 32 bits (8 bits a colour, or any bit fields, with an
// alpha mask when the header gives one). Palette files are read into a picture for the
// library's memory face; files of direct colours into RGBA pixels, which become a palette
// picture as those of PNG files do (picture_input). Plain 4- and 8-bit files that the file
// encoder takes are left to it (their MAG bytes stay those of CNV_TOMAG).
//
// Before it reads a pixel the reader asks the table of limits (korumi/mag_limits.hpp) at
// the depth the picture will have: the forced one, 8 bits for an 8-bit palette, 4 for the
// other palettes and, as the most permissive, for direct colours, whose depth is known
// only once they are counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korumi/picture.hpp"

namespace korumi::picture {

struct BmpVariant {
    enum class Kind {
        plain,        // the library's file encoder takes it as it is
        picture,      // a palette picture: `picture`
        true_colour,  // direct colours: `rgba`
        refused,      // `reason` says why
    } kind = Kind::refused;
    Picture picture;
    // true_colour: 4 bytes a pixel (red, green, blue, alpha), rows top line first, of
    // `width` x `height`; alpha is 255 but where an alpha mask gives another.
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string reason;
};

// `bytes`: the whole file. Never reads outside it, whatever the header claims.
// `forced_bits`: 4 or 8 when the caller forces the depth, else 0.
BmpVariant read_bmp_variant(const std::uint8_t* bytes, std::size_t size, unsigned forced_bits = 0);

}  // namespace korumi::picture
