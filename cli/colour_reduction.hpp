// Fewer colours through libimagequant: RGB pixels to a palette picture of at most 16 or
// 256 entries, with or without Floyd-Steinberg dithering. libimagequant runs its OpenMP
// threads per call; `threads` bounds them, so that several conversions at once do not
// each take every processor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korumi/picture.hpp"

namespace korumi::cli {

struct ReductionRequest {
    const std::vector<std::uint8_t>* rgb = nullptr;  // 3 bytes a pixel, top line first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned colours = 256;  // 16 or 256
    bool dither = false;
    unsigned threads = 1;
};

// Not empty: why it failed. `picture` gets bits 4 or 8 as `colours` says.
std::string reduce_colours(const ReductionRequest& request, Picture& picture);

}  // namespace korumi::cli
