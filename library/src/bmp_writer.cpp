/*
 * Builds the fixed BMP header from a finished DecodePlan and turns one stored line at a time into
 * a BMP row. Neither function does any file access or checks the plan, and the caller supplies the
 * row buffer.
 */
#include "bmp_writer.hpp"

#include <algorithm>
#include <cstring>

#include "decode_plan.hpp"
#include "korumi/byte_order.hpp"

namespace korumi {

std::array<std::uint8_t, bmp_header_size> bmp_file_header(const DecodePlan& plan) {
    // Starts as zeros, so the fields not set below are written as 0.
    std::array<std::uint8_t, bmp_header_size> b{};
    namespace f = bmp_field;
    put_u16(&b[f::type], bmp_signature);
    put_u32(&b[f::file_size], plan.file_size);
    put_u32(&b[f::off_bits], plan.off_bits);
    put_u32(&b[f::info_size], bmp_info_v3);
    put_u32(&b[f::width], plan.width);
    put_u32(&b[f::height], plan.height);
    put_u16(&b[f::planes], 1);
    put_u16(&b[f::bit_count], static_cast<std::uint16_t>(plan.bits_per_pixel));
    put_u32(&b[f::clr_used], plan.colours);
    return b;
}

void row_from_line(const DecodePlan& plan, const std::uint8_t* line, std::uint8_t* row) {
    const std::uint32_t line_bytes = plan.geometry.stride;
    const std::uint32_t row_bytes = plan.bmp_stride;
    const std::uint32_t skip = plan.bits_per_pixel == 8 ? plan.first_pixel : plan.first_pixel / 2;
    // first_pixel must lie inside the line, or this subtraction wraps. Two pixels share a byte at
    // 4 bits, so first_pixel 5 skips 2 bytes.
    const std::uint32_t copied = std::min(row_bytes, line_bytes - skip);
    if (plan.bits_per_pixel == 8 || plan.first_pixel % 2 == 0) {
        std::memcpy(row, line + skip, copied);
    } else {
        // Pixel 2j of the row is the low nibble of byte skip + j, pixel 2j + 1 the high
        // nibble of the byte after it.
        for (std::uint32_t j = 0; j < copied; ++j) {
            // The line's last byte has no successor, so zero bits fill the low nibble.
            const std::uint8_t next = skip + j + 1 < line_bytes ? line[skip + j + 1] : 0;
            row[j] = static_cast<std::uint8_t>((line[skip + j] & 0x0F) << 4 | next >> 4);
        }
    }
    std::memset(row + copied, 0, row_bytes - copied);
}

}  // namespace korumi
