// A true-colour picture: 3 bytes a pixel (red, green, blue), rows top line first, no
// padding.
#pragma once

#include <cstdint>
#include <vector>

namespace korumi::picture {

struct RgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3
};

}  // namespace korumi::picture
