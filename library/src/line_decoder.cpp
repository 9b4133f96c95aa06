#include "line_decoder.hpp"

#include <algorithm>
#include <cstring>

namespace korumi {

namespace {

bool flag_bit(const std::uint8_t* flag_a, std::uint32_t bit) {
    return (flag_a[bit / 8] & (0x80 >> (bit % 8))) != 0;
}

// A source left of the line's first unit lies at the end of the line above that one;
// with 2 units a line, 4 to the left is two lines up.
const std::uint8_t* near_left_edge(const std::uint8_t* const* lines, unsigned n, std::uint32_t u,
                                   std::uint32_t units) {
    const CopyPosition p = position_table[n];
    if (u >= p.dx) return lines[p.dy] + 2 * std::size_t{u - p.dx};
    const std::uint32_t borrow = (p.dx - u + units - 1) / units;
    return lines[p.dy + borrow] + 2 * std::size_t{u + borrow * units - p.dx};
}

}  // namespace

Result LineDecoder::allocate(Platform& platform) {
    window_block_ = Block::allocate(platform, window_lines * geometry_.stride);
    flag_lines_ = Block::allocate(platform, 2 * geometry_.flag_width);
    if (!window_block_ || !flag_lines_) return Error::out_of_memory;
    window_.emplace(window_block_.data(), geometry_.stride);
    return {};
}

std::uint32_t LineDecoder::flag_b_wanted() const {
    std::uint32_t wanted = 0;
    for (std::uint32_t x = 0; x < geometry_.flag_width; ++x)
        wanted += flag_bit(flag_a_, flag_bit_ + x) ? 1u : 0u;
    return wanted;
}

Result LineDecoder::build_flags(ByteRun& flag_b) {
    const std::uint32_t width = geometry_.flag_width;
    std::uint8_t* line = flag_lines_.data();
    const std::uint8_t* previous = line + width;
    const bool first = lines_done_ == 0;
    for (std::uint32_t x = 0; x < width; ++x, ++flag_bit_) {
        std::uint8_t stored = 0;
        if (flag_bit(flag_a_, flag_bit_)) {
            if (flag_b.size == 0) return Error::inconsistent_mag;
            stored = *flag_b.data++;
            --flag_b.size;
        }
        line[x] = first ? stored : static_cast<std::uint8_t>(stored ^ previous[x]);
    }
    std::memcpy(flag_lines_.data() + width, line, width);
    return {};
}

std::uint32_t LineDecoder::pixels_wanted() const {
    const std::uint8_t* flags = flag_lines_.data();
    std::uint32_t units = 0;
    for (std::uint32_t x = 0; x < geometry_.flag_width; ++x)
        units += ((flags[x] & 0xF0) == 0 ? 1u : 0u) + ((flags[x] & 0x0F) == 0 ? 1u : 0u);
    return 2 * units;
}

// Units from the fourth on find every source in the line dy lines up; the first few may
// reach back into the lines above, as if the window were one run of units. Lines above
// the picture are zeros.
Result LineDecoder::build_pixels(ByteRun& pixels) {
    const std::uint32_t units = geometry_.unit_width;
    const std::uint8_t* flags = flag_lines_.data();
    const std::uint8_t* const* lines = window_->lines();
    std::uint8_t* line = window_->current();
    const std::uint8_t* source_line[16];
    std::uint32_t back[16];
    for (std::uint32_t n = 1; n < 16; ++n) {
        source_line[n] = lines[position_table[n].dy];
        back[n] = 2 * std::uint32_t{position_table[n].dx};
    }
    const std::uint32_t head = std::min<std::uint32_t>(units, 4);
    for (std::uint32_t u = 0; u < units; ++u) {
        const std::uint8_t pair = flags[u / 2];
        const unsigned n = u % 2 == 0 ? pair >> 4 : pair & 0x0F;
        const std::uint8_t* source;
        if (n == 0) {
            if (pixels.size < 2) return Error::inconsistent_mag;
            source = pixels.data;
            pixels.data += 2;
            pixels.size -= 2;
        } else if (u >= head) {
            source = source_line[n] + (2 * std::size_t{u} - back[n]);
        } else {
            source = near_left_edge(lines, n, u, units);
        }
        std::memcpy(line + 2 * std::size_t{u}, source, 2);
    }
    window_->advance();
    ++lines_done_;
    return {};
}

}  // namespace korumi
