// PNG files written for the tests with libspng, from samples given one a pixel and
// channel (packed here to the file's bit depth).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "test_support.hpp"

namespace korumi::test {

struct PngContent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colour_type = 3;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::uint8_t bit_depth = 8;
    std::vector<std::uint16_t> samples;  // rows top line first, channels of each pixel in turn
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> palette_alpha;  // not empty: a tRNS for the palette
    std::optional<std::uint16_t> grey_key;    // a tRNS for a greyscale file
    struct Phys {
        std::uint32_t across, down;
        std::uint8_t unit;  // 0 unknown, 1 the metre
    };
    std::optional<Phys> phys;
};

Bytes make_png(const PngContent& content);
unsigned png_channels(std::uint8_t colour_type);

// The chunks of a PNG file in order, by type, with their data.
struct PngChunk {
    std::string type;
    Bytes data;
};
std::vector<PngChunk> png_chunks(const Bytes& png);

}  // namespace korumi::test
