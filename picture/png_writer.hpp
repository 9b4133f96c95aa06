// A palette picture to an indexed PNG file: bit depth 4 for 16 colours and 8 for 256, a
// PLTE of exactly the picture's levels (16 or 256 entries), never a tRNS. A 200-line
// picture is written either with its lines doubled or as stored with a pHYs chunk that
// gives its pixels' 1:2 shape (2 pixels a unit across, 1 down, the unit unknown). A
// true-colour picture becomes an RGB file of 8 bits a sample. These choices are made here
// for every back end of png_codec.hpp, which only writes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korumi/picture.hpp"
#include "png_codec.hpp"
#include "rgb_image.hpp"

namespace korumi::picture {

struct PngWriteOptions {
    bool double_lines = false;  // --aspect: a 200-line picture's every line twice
};

// What the file of `picture` holds; `rows` gets the packed rows it points to.
PngToWrite png_to_write(const Picture& picture, const PngWriteOptions& options,
                        std::vector<std::uint8_t>& rows);

// Not empty: why it failed. `png` gets the whole file, written by this build's back end.
std::string write_png(const Picture& picture, const PngWriteOptions& options,
                      std::vector<std::uint8_t>& png);
std::string write_rgb_png(const RgbImage& image, std::vector<std::uint8_t>& png);

}  // namespace korumi::picture
