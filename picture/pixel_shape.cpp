#include "pixel_shape.hpp"

#include "png_codec.hpp"

namespace korumi::picture {

bool pixels_twice_as_tall(std::uint32_t across, std::uint32_t down, unsigned unit) {
    if (down == 0) return false;
    const std::uint64_t twice = 2 * std::uint64_t{down};
    if (unit == png_unit_unknown) return across == twice;
    if (unit != png_unit_metre) return false;
    // Each side rounded to whole dots per metre: twice the one down is at most one away.
    return across + std::uint64_t{1} >= twice && across <= twice + 1;
}

}  // namespace korumi::picture
