// pixel_indices: packed pixels (at 4 bits two a byte, the left pixel in the high nibble)
// to one palette index a byte.
#pragma once

#include <cstdint>
#include <cstring>

namespace korumi {

// `width` indices from pixel `first` of `line` on.
inline void unpack_indices(const std::uint8_t* line, std::uint32_t first, std::uint32_t width,
                           unsigned bits, std::uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, line + first, width);
        return;
    }
    for (std::uint32_t x = 0; x < width; ++x) {
        const std::uint32_t p = first + x;
        out[x] = p % 2 == 0 ? line[p / 2] >> 4 : line[p / 2] & 0x0F;
    }
}

}  // namespace korumi
