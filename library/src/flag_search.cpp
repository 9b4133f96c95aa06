#include "flag_search.hpp"

#include <cstring>

namespace korumi {

std::uint32_t search_line(const std::uint8_t* window, std::uint32_t stride, std::uint32_t y,
                          const BackDistances& distances, std::uint8_t* flags,
                          std::uint8_t* stored) {
    const std::uint8_t* line = window + std::size_t{window_lines - 1} * stride;
    const std::uint32_t unit_width = stride / 2;
    std::uint32_t count = 0;
    for (std::uint32_t x = 0; x < unit_width; ++x) {
        const std::uint8_t* unit = line + 2 * x;
        std::uint8_t flag = 0;
        for (const std::uint8_t v : search_order) {
            if (position_table[v].dx > x || position_table[v].dy > y) continue;
            const std::uint8_t* source = unit - 2 * std::size_t{distances[v]};
            if (source[0] == unit[0] && source[1] == unit[1]) {
                flag = v;
                break;
            }
        }
        if (flag == 0) {
            stored[2 * count] = unit[0];
            stored[2 * count + 1] = unit[1];
            ++count;
        }
        flags[x / 2] |= (x % 2 == 0) ? static_cast<std::uint8_t>(flag << 4) : flag;
    }
    return count;
}

Result flag_search(RowReader& rows, const EncodePlan& plan, Block& window, SearchOutputs& out) {
    const std::uint32_t stride = plan.geometry.stride;
    const std::uint32_t flag_width = plan.geometry.flag_width;
    const BackDistances distances = back_distance(stride);
    std::uint8_t* current = window.data() + std::size_t{window_lines - 1} * stride;

    for (std::uint32_t y = 0; y < plan.height; ++y) {
        std::uint8_t* flags =
            out.flag_file ? out.flags.data() : out.flags.data() + std::size_t{y} * flag_width;
        if (out.flag_file) std::memset(flags, 0, flag_width);
        std::uint8_t* stored = out.pixel_file
                                   ? out.pixels.data()
                                   : out.pixels.data() + 2 * std::size_t{out.stored_units};
        KORUMI_TRY(rows.read_next(current));

        const std::uint32_t count = search_line(window.data(), stride, y, distances, flags, stored);
        out.stored_units += count;
        if (out.pixel_file && out.pixel_file->write(stored, 2 * count) < 0)
            return Error::write_error;
        if (out.flag_file && out.flag_file->write(flags, flag_width) < 0) return Error::write_error;

        // Lines 1..16 move up to 0..15; line 16 keeps its bytes for the next read.
        std::memmove(window.data(), window.data() + stride, std::size_t{window_lines - 1} * stride);
    }
    return {};
}

}  // namespace korumi
