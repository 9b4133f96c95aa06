// line_window: the 17 lines that a conversion holds of a picture, in one block of
// 17 x stride bytes: the current line and the 16 lines above it that the copy positions
// reach. Moving on to the next line turns the slots instead of moving the bytes.
#pragma once

#include <array>
#include <cstdint>

#include "korumi/mag_format.hpp"

namespace korumi {

class LineWindow {
public:
    LineWindow(std::uint8_t* block, std::uint32_t stride) {
        for (std::uint32_t d = 0; d < window_lines; ++d)
            lines_[d] = block + std::size_t{d} * stride;
    }

    std::uint8_t* current() { return lines_[0]; }
    // lines()[d] is the line d lines above the current one (0: the current line). Slots of
    // lines above the picture hold what the block started with: zeros.
    const std::uint8_t* const* lines() const { return lines_.data(); }

    // The current line becomes the line above; the slot of the oldest line becomes the
    // current one, still holding the oldest line's bytes.
    void advance() {
        std::uint8_t* oldest = lines_[window_lines - 1];
        for (std::uint32_t d = window_lines - 1; d > 0; --d) lines_[d] = lines_[d - 1];
        lines_[0] = oldest;
    }

private:
    std::array<std::uint8_t*, window_lines> lines_;
};

}  // namespace korumi
