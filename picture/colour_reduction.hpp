// Fewer colours: RGB pixels to a palette picture of at most 16 or 256 entries, with or
// without Floyd-Steinberg dithering. The picture layer only asks for it; the reducer is
// chosen by the program that links one (the tool's, over libimagequant, lives in a target
// of its own because of that library's licence), so the layer itself needs none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "korumi/picture.hpp"

namespace korumi::picture {

struct ReductionRequest {
    const std::vector<std::uint8_t>* rgb = nullptr;  // 3 bytes a pixel, top line first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned colours = 256;  // 16 or 256
    bool dither = false;
    unsigned threads = 1;  // at most this many threads for one conversion
};

class ColourReducer {
public:
    virtual ~ColourReducer() = default;
    // Not empty: why it failed. `picture` gets bits 4 or 8 as `colours` says, and levels
    // that a MAG palette holds (4 bits each), so that dithering works against them.
    virtual std::string reduce(const ReductionRequest& request, Picture& picture) const = 0;
};

// Why --colours does nothing in a program built without a reducer.
inline constexpr std::string_view reduction_unavailable =
    "colour reduction is not part of this build";

}  // namespace korumi::picture
