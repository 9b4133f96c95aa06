// The BMP files that today's programs write and the library's file encoder refuses:
// top-down rows, RLE4 and RLE8, the OS/2 12-byte header, 1- and 2-bit palettes (widened
// to 16 colours), and 24- and 32-bit pixels of at most 256 distinct colours. They are
// read into a picture in memory for the library's memory face. Plain 4- and 8-bit files
// that the file encoder takes are left to it (their MAG bytes stay those of CNV_TOMAG).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korumi/picture.hpp"

namespace korumi::picture {

struct BmpVariant {
    enum class Kind {
        plain,    // the library's file encoder takes it as it is
        picture,  // read into `picture`
        refused,  // `reason` says why
    } kind = Kind::refused;
    Picture picture;
    // 24- and 32-bit files: their pixels as RGB (3 bytes each, top line first) when they
    // hold more than 256 colours, for a caller that reduces colours; empty otherwise.
    std::vector<std::uint8_t> rgb;
    std::uint32_t distinct_colours = 0;  // of a 24- or 32-bit file
    std::string reason;
};

// `bytes`: the whole file. Never reads outside it, whatever the header claims.
BmpVariant read_bmp_variant(const std::uint8_t* bytes, std::size_t size);

}  // namespace korumi::picture
