// Thumbnails of palette pictures: the size a thumbnail gets, and the picture's pixels
// averaged down to it.
//
// Size: a 200-line picture (pixels twice as tall as wide) is shown at twice its height,
// so it counts as width x 2*height. When the larger side of that exceeds the size asked
// for, the picture is scaled down so that its larger side is exactly that size and the
// other keeps the aspect (rounded, at least 1 pixel). A picture within the size is never
// enlarged: it keeps its width and its (for a 200-line picture, doubled) height. The
// doubling is part of the shape, not an enlargement, so it is never given up, but it is
// counted before the size is compared: it never pushes a thumbnail past the size.
//
// Pixels: every thumbnail pixel is the average of the picture's area it covers (a box
// filter with exact fractional coverage at the edges, separately across and down), taken
// in linear light: the palette levels are turned from sRGB into linear values, averaged
// by area and turned back. A dithered picture (the usual way 16-colour pictures show
// more shades) so keeps its brightness; averaging the sRGB levels themselves would
// darken it. An area of one colour keeps that colour exactly.
#pragma once

#include <cstdint>

#include "korumi/picture.hpp"
#include "rgb_image.hpp"

namespace korumi::picture {

// The largest picture a thumbnail is made of: file managers run the thumbnailer on every
// file a folder holds, and the decoded picture (held twice while it is decoded) of a MAG
// file that claims more would take far more memory than any thumbnail is worth.
inline constexpr std::uint64_t thumbnail_max_pixels = std::uint64_t{1} << 26;

struct ThumbnailSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// `width` and `height` as stored (at least 1 each); `size` at least 1.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height, bool two_hundred_lines,
                             std::uint32_t size);

// The picture averaged to `to` (each side at least 1). It holds only a row of sums of the
// thumbnail's width besides the result, whatever the picture's size.
RgbImage scale_picture(const Picture& picture, ThumbnailSize to);

}  // namespace korumi::picture
