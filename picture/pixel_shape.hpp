// The shape of a 200-line picture's pixels, twice as tall as wide, as a PNG's pHYs (or an
// image's dots per metre) gives it. topng writes it as 2 pixels a unit across and 1 down,
// the unit unknown; a file says the same when it gives exactly 2:1 with the unit unknown,
// or in metres 2:1 within the rounding of a resolution to whole dots per metre (5,669 or
// 5,670 across 2,835 down, as a writer of 144 and 72 dots per inch stores them).
#pragma once

#include <cstdint>

namespace korumi::picture {

inline constexpr std::uint32_t tall_pixels_across = 2;  // pixels a unit across
inline constexpr std::uint32_t tall_pixels_down = 1;    // and down

// `unit`: png_unit_unknown or png_unit_metre (png_codec.hpp).
bool pixels_twice_as_tall(std::uint32_t across, std::uint32_t down, unsigned unit);

}  // namespace korumi::picture
