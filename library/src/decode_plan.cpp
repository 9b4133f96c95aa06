#include "decode_plan.hpp"

#include <algorithm>

#include "bmp_writer.hpp"
#include "korumi/platform.hpp"

namespace korumi {

namespace {

// The 16-bit differences of the format: an end before its start wraps to a huge size, and
// 0 to 65,535 wraps to 0; neither is a picture the format can hold.
Result check_extent(const MagHeader& h) {
    if (h.x_end < h.x_start || h.y_end < h.y_start) return Error::too_large;
    if (h.width() == 0 || h.height() == 0) return Error::too_large;
    return {};
}

// The stored line runs over whole flag bytes: from x_start rounded down to the first pixel
// of a flag byte to x_end rounded up to the last pixel of one.
LineGeometry stored_line(const MagHeader& h, unsigned bits_per_pixel, std::uint32_t& first_pixel) {
    const std::uint32_t per_flag_byte = bits_per_pixel == 8 ? 4 : 8;
    const std::uint32_t xs = h.x_start - h.x_start % per_flag_byte;
    const std::uint32_t xe = h.x_end - h.x_end % per_flag_byte + per_flag_byte - 1;
    first_pixel = h.x_start - xs;
    LineGeometry g;
    g.flag_width = (xe - xs + 1) / per_flag_byte;
    g.unit_width = 2 * g.flag_width;
    g.stride = 4 * g.flag_width;
    g.row_bytes = g.stride;
    return g;
}

// Every block is addressed with 16-bit offsets: the 17 stored lines of the window must fit
// in one.
Result check_window(const LineGeometry& geometry) {
    if (std::uint64_t{window_lines} * geometry.stride > block_limit) return Error::too_large;
    return {};
}

// flag_a lies between its own offset and flag_b's, is read whole with a 16-bit count, and
// must hold a bit for every stored flag byte.
Result check_flag_a(const MagHeader& h, std::uint64_t flag_bytes) {
    if (h.flag_b_offset < h.flag_a_offset) return Error::inconsistent_mag;
    const std::uint32_t size = h.flag_b_offset - h.flag_a_offset;
    if (size > block_limit) return Error::too_large;
    if (std::uint64_t{size} * 8 < flag_bytes) return Error::inconsistent_mag;
    return {};
}

// Palette entries that the header leaves room for before flag_a.
std::uint32_t entries_before(std::uint32_t flag_a_offset, std::uint32_t colours) {
    if (flag_a_offset <= mag_header_size) return 0;
    return std::min(colours, (flag_a_offset - static_cast<std::uint32_t>(mag_header_size)) / 3);
}

}  // namespace

Result plan_decoding(const MagHeader& h, DecodePlan& plan) {
    KORUMI_TRY(check_extent(h));
    DecodePlan p;
    p.width = h.width();
    p.height = h.height();
    p.bits_per_pixel = h.colours_256() ? 8 : 4;
    p.colours = h.colours_256() ? 256 : 16;
    p.geometry = stored_line(h, p.bits_per_pixel, p.first_pixel);
    KORUMI_TRY(check_window(p.geometry));
    // The picture's row lies inside the stored line, so the BMP row is never the longer.
    p.bmp_stride = LineGeometry::from_width(p.width, p.bits_per_pixel).stride;
    const std::uint64_t flag_bytes = std::uint64_t{p.geometry.flag_width} * p.height;
    KORUMI_TRY(check_flag_a(h, flag_bytes));
    p.flag_bytes = static_cast<std::uint32_t>(flag_bytes);  // at most 8 * 65,535 bits
    p.flag_a_size = h.flag_b_offset - h.flag_a_offset;
    p.palette_entries = entries_before(h.flag_a_offset, p.colours);
    p.pixels_by_line = h.pixel_size > in_memory_limit;
    p.flag_b_by_line = h.flag_b_size > in_memory_limit;
    p.off_bits = bmp_header_size + 4 * p.colours;
    p.file_size = p.off_bits + p.bmp_stride * p.height;  // at most 3,852 * 65,535 + 1078
    plan = p;
    return {};
}

std::uint64_t decoded_bmp_size(const MagHeader& h) {
    const unsigned bits = h.colours_256() ? 8 : 4;
    const std::uint32_t colours = 1u << bits;
    const std::uint32_t stride = LineGeometry::from_width(h.width(), bits).stride;
    return bmp_header_size + std::uint64_t{bmp_table_entry_size} * colours +
           std::uint64_t{stride} * h.height();
}

}  // namespace korumi
