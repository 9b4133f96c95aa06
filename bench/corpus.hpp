// The benchmark pictures, generated in memory: three kinds of content at 640 x 400 and at
// the largest size the format's limits allow, at 16 and 256 colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korumi::bench {

enum class Kind { flat, dithered, noise };

struct CorpusPicture {
    std::string name;
    std::vector<std::uint8_t> bmp;  // the whole BMP file
};

// A 4- or 8-bit BMP file of the given size and kind.
std::vector<std::uint8_t> generate_bmp(int width, int height, unsigned bits, Kind kind);

// 640 x 400 and the largest pictures, every kind at both depths.
std::vector<CorpusPicture> generated_corpus();

}  // namespace korumi::bench
