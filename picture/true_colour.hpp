// Pictures of direct colours (RGBA pixels) to palette pictures: each distinct colour gets
// the next entry, in the order of first appearance (rows top line first), so the same
// pixels always give the same palette. A fully transparent pixel takes entry 0, reserved
// for it and black; a pixel of partial alpha cannot be shown by MAG and is refused. The
// depth of a palette picture follows the highest index it uses. A library of its own
// (korumi_true_colour), which the tool and the Qt image plugin share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korumi/picture.hpp"

namespace korumi::picture {

struct IndexedColours {
    std::string error;           // not empty: refused (partial alpha), and why
    bool transparent = false;    // entry 0 stands for the transparent pixels
    std::uint32_t distinct = 0;  // colours, the transparent entry included
    bool fits = false;           // at most 256: `picture` holds the indices (bits not yet chosen)
    Picture picture;
    std::vector<std::uint8_t> rgb;  // !fits: the pixels as RGB, transparent ones black
};

IndexedColours index_colours(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                             std::uint32_t height);

// Chooses the depth: the forced one, else 16 colours when every index used is below 16
// and 256 otherwise. Not empty: the forced depth cannot hold the indices, and why.
std::string settle_depth(Picture& picture, unsigned forced);

}  // namespace korumi::picture
