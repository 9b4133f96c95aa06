// pixel_indices: packed pixels (at 4 bits two a byte, the left pixel in the high nibble)
// to one palette index a byte.
#pragma once

#include <cstdint>
#include <cstring>

#include "nibbles.hpp"

namespace korumi {

// `width` indices from pixel `first` of `line` on.
inline void unpack_indices(const std::uint8_t* line, std::uint32_t first, std::uint32_t width,
                           unsigned bits, std::uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, line + first, width);
        return;
    }
    // From an odd pixel the first one is the low nibble of its byte; the rest start whole.
    if (first % 2 == 1 && width > 0) {
        *out++ = line[first / 2] & 0x0F;
        ++first;
        --width;
    }
    unpack_nibbles(line + first / 2, width, out);
}

}  // namespace korumi
