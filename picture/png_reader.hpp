// PNG files read for the MAG encoder. Palette files (1, 2, 4 or 8 bits) and greyscale
// files of up to 8 bits come out as palette indices with their palette (a greyscale
// file's palette is its ramp of levels, index = level); every other kind (16-bit
// greyscale, greyscale with alpha, RGB, RGBA, any tRNS of a non-palette file) as RGBA
// pixels for true_colour.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "korumi/picture.hpp"

namespace korumi::picture {

struct PngImage {
    std::string error;  // not empty: the file could not be read, and why
    std::vector<std::string> warnings;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bit_depth = 0;          // as the file stores it
    unsigned colour_type = 0;        // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    bool indexed = false;            // `picture` holds the indices and the palette
    Picture picture;                 // indexed: bits not yet chosen, colours = palette entries
    std::vector<std::uint8_t> rgba;  // not indexed: 4 bytes a pixel, top line first
};

// The larger pictures cannot become MAG files, and would take gigabytes in memory.
inline constexpr std::uint32_t png_max_side = 65536;
inline constexpr std::uint64_t png_max_pixels = std::uint64_t{1} << 26;

// `bytes`: the whole file. A PNG that ends early or fails its checks is refused.
PngImage read_png(const std::uint8_t* bytes, std::size_t size);

// "palette", "greyscale", "RGB", ... for messages and info.
const char* png_colour_type_name(unsigned colour_type);

}  // namespace korumi::picture
