// PNG files read for the MAG encoder, from what a back end of png_codec.hpp gives. Palette
// files (1, 2, 4 or 8 bits) and greyscale files of up to 8 bits come out as palette
// indices with their palette (a greyscale file's palette is its ramp of levels,
// index = level); every other kind (16-bit greyscale, greyscale with alpha, RGB, RGBA, any
// tRNS of a non-palette file) as RGBA pixels for true_colour.hpp.
//
// A palette file may come as its stored indices or only as RGBA pixels (a browser gives
// no more), and both give the same picture: each pixel takes the first PLTE entry of its
// colour and alpha, an RGBA pixel that matches no entry is refused. Colours are compared
// as their alpha weighs them (each level times the alpha, over 255, rounded), which is
// what survives the premultiplied pixels of a browser's canvas exactly; of opaque entries
// that is the colour itself, and all fully transparent entries are one. A file whose
// entries all differ keeps its indices as stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "background.hpp"
#include "korumi/picture.hpp"
#include "png_codec.hpp"

namespace korumi::picture {

struct PngImage {
    std::string error;  // not empty: the file could not be read, and why
    std::vector<std::string> warnings;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bit_depth = 0;          // as the file stores it
    unsigned colour_type = 0;        // png_grey ... png_rgba
    bool indexed = false;            // `picture` holds the indices and the palette
    Picture picture;                 // indexed: bits not yet chosen, colours = palette entries
    std::vector<std::uint8_t> rgba;  // not indexed: 4 bytes a pixel, top line first
    bool two_hundred_lines = false;  // of its pHYs
};

struct PngReadOptions {
    std::optional<Rgb> background;  // transparent pixels put onto it
};

// The layer's decisions on a decoded file: the same for every back end.
PngImage png_image(PngPixels decoded, const PngReadOptions& options = {});

// "palette", "greyscale", "RGB", ... for messages and info.
const char* png_colour_type_name(unsigned colour_type);

}  // namespace korumi::picture
