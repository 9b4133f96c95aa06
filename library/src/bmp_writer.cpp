#include "bmp_writer.hpp"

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

}  // namespace korumi
