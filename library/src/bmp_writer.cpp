#include "bmp_writer.hpp"

#include <algorithm>
#include <cstring>

#include "byte_order.hpp"
#include "decode_plan.hpp"

namespace korumi {

std::array<std::uint8_t, bmp_header_bytes> bmp_file_header(const DecodePlan& plan) {
    std::array<std::uint8_t, bmp_header_bytes> b{};
    b[0] = 'B';
    b[1] = 'M';
    put_u32(&b[2], plan.file_size);
    put_u32(&b[10], plan.off_bits);
    put_u32(&b[14], bmp_info_size);
    put_u32(&b[18], plan.width);
    put_u32(&b[22], plan.height);
    put_u16(&b[26], 1);
    put_u16(&b[28], static_cast<std::uint16_t>(plan.bits_per_pixel));
    put_u32(&b[46], plan.colours);
    return b;
}

void colour_table_from_palette(const std::uint8_t* palette, std::uint32_t colours,
                               std::uint8_t* table) {
    for (std::uint32_t n = 0; n < colours; ++n, palette += 3, table += 4) {
        table[0] = palette[2];  // blue
        table[1] = palette[0];  // green
        table[2] = palette[1];  // red
        table[3] = 0;
    }
}

void row_from_line(const DecodePlan& plan, const std::uint8_t* line, std::uint8_t* row) {
    const std::uint32_t line_bytes = plan.geometry.stride;
    const std::uint32_t row_bytes = plan.bmp_stride;
    const std::uint32_t skip = plan.bits_per_pixel == 8 ? plan.first_pixel : plan.first_pixel / 2;
    const std::uint32_t copied = std::min(row_bytes, line_bytes - skip);
    if (plan.bits_per_pixel == 8 || plan.first_pixel % 2 == 0) {
        std::memcpy(row, line + skip, copied);
    } else {
        // Pixel 2j of the row is the low nibble of byte skip + j, pixel 2j + 1 the high
        // nibble of the byte after it.
        for (std::uint32_t j = 0; j < copied; ++j) {
            const std::uint8_t next = skip + j + 1 < line_bytes ? line[skip + j + 1] : 0;
            row[j] = static_cast<std::uint8_t>((line[skip + j] & 0x0F) << 4 | next >> 4);
        }
    }
    std::memset(row + copied, 0, row_bytes - copied);
}

}  // namespace korumi
