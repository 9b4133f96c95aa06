/*
 * Builds MAG files in memory from flags and stored units, and splits BMP files into header fields,
 * colour table and rows. pack_mag fills the sections and then calls set_offsets, since the offsets
 * come from the final section sizes; bytes() joins the parts without recomputing anything. A test
 * can therefore change a header field in between and have it written unchanged.
 */
#include "mag_builder.hpp"

#include <stdexcept>

namespace korumi::test {

namespace {

std::uint32_t u32(const Bytes& b, std::size_t at) {
    // Bytes promote to int, so the top one is cast before its shift to keep values from 0x80 up
    // out of the sign bit; at() throws on short input.
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}
std::uint16_t u16(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
}

Bytes grey_mag_palette(std::size_t entries) {
    Bytes palette;
    for (std::size_t n = 0; n < entries; ++n) {
        // Needs at least two entries. With 16 the step is 17, so entry 15 reaches 255; with 256
        // the level equals n.
        const auto level = static_cast<std::uint8_t>(n * 255 / (entries - 1));
        palette.insert(palette.end(), {level, level, level});
    }
    return palette;
}

}  // namespace

void MagFile::set_offsets() {
    // Offsets count from the header's first byte, not from the start of the file, so the text
    // length plays no part.
    header.flag_a_offset = static_cast<std::uint32_t>(mag_header_size + palette.size());
    header.flag_b_offset = header.flag_a_offset + static_cast<std::uint32_t>(flag_a.size());
    header.flag_b_size = static_cast<std::uint32_t>(flag_b.size());
    header.pixel_offset = header.flag_b_offset + header.flag_b_size;
    header.pixel_size = static_cast<std::uint32_t>(pixels.size());
}

Bytes MagFile::bytes() const {
    Bytes b(text.begin(), text.end());
    b.push_back(comment_end);
    const auto h = header.to_bytes();
    b.insert(b.end(), h.begin(), h.end());
    for (const Bytes* part : {&palette, &flag_a, &flag_b, &pixels, &trailer}) {
        b.insert(b.end(), part->begin(), part->end());
    }
    return b;
}

MagFile pack_mag(std::uint16_t width, std::uint16_t height, unsigned bits,
                 const std::vector<std::uint8_t>& flags, const Bytes& pixels) {
    const LineGeometry g = LineGeometry::from_width(width, bits);
    // Only the flag count is checked; the caller must supply two pixel bytes for each zero flag.
    if (flags.size() != std::size_t{g.unit_width} * height) throw std::invalid_argument("flags");
    MagFile mag;
    mag.header.screen_mode = bits == 8 ? screen_mode_256 : 0;
    mag.header.x_end = static_cast<std::uint16_t>(width - 1);
    mag.header.y_end = static_cast<std::uint16_t>(height - 1);
    mag.palette = grey_mag_palette(bits == 8 ? 256 : 16);
    const std::size_t flag_bytes = std::size_t{g.flag_width} * height;
    mag.flag_a.assign(flag_a_size_for(flag_bytes), 0);
    Bytes above(g.flag_width, 0);
    // `bit` runs on across lines, so a line's flag_a bits need not start on a byte boundary.
    for (std::size_t y = 0, bit = 0; y < height; ++y) {
        for (std::size_t x = 0; x < g.flag_width; ++x, ++bit) {
            const std::uint8_t* pair = &flags[y * g.unit_width + 2 * x];
            const auto flag_byte = static_cast<std::uint8_t>(pair[0] << 4 | pair[1]);
            // A flag byte equal to the one above it gives 0 and costs only a clear flag_a bit.
            const auto stored = static_cast<std::uint8_t>(flag_byte ^ above[x]);
            above[x] = flag_byte;
            if (stored == 0) continue;
            mag.flag_a[bit / 8] |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
            mag.flag_b.push_back(stored);
        }
    }
    // Padding comes before set_offsets so that flag_b_size and pixel_offset include it.
    if (mag.flag_b.size() % 2 == 1) mag.flag_b.push_back(0);
    mag.pixels = pixels;
    mag.set_offsets();
    return mag;
}

MagFile pack_stored(std::uint16_t width, std::uint16_t height, unsigned bits, const Bytes& lines) {
    const LineGeometry g = LineGeometry::from_width(width, bits);
    return pack_mag(width, height, bits,
                    std::vector<std::uint8_t>(std::size_t{g.unit_width} * height, 0), lines);
}

BmpFile parse_bmp(const Bytes& b) {
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') throw std::runtime_error("not a BMP");
    BmpFile f;
    f.file_size = u32(b, 2);
    f.off_bits = u32(b, 10);
    f.info_size = u32(b, 14);
    f.width = static_cast<std::int32_t>(u32(b, 18));
    f.height = static_cast<std::int32_t>(u32(b, 22));
    f.planes = u16(b, 26);
    f.bit_count = u16(b, 28);
    f.compression = u32(b, 30);
    f.size_image = u32(b, 34);
    f.clr_used = u32(b, 46);
    f.clr_important = u32(b, 50);
    f.colour_table.assign(b.begin() + 54, b.begin() + f.off_bits);
    const std::size_t row_bytes = f.bit_count == 8 ? f.width : (f.width + 1) / 2;
    // Rows are padded to 4 bytes: 5 pixels at 4 bits take 3 bytes, stride 4.
    const std::size_t stride = (row_bytes + 3) / 4 * 4;
    if (b.size() < f.off_bits + stride * f.height) throw std::runtime_error("BMP rows missing");
    for (std::int32_t y = 0; y < f.height; ++y) {
        // The file holds the bottom row first, so with height 3, y = 0 reads the third stored row.
        const auto start = b.begin() + f.off_bits + stride * (f.height - 1 - y);
        f.rows.emplace_back(start, start + stride);
    }
    return f;
}

std::uint8_t pixel_at(const Bytes& row, unsigned bits, std::uint32_t x) {
    if (bits == 8) return row.at(x);
    const std::uint8_t pair = row.at(x / 2);
    return x % 2 == 0 ? pair >> 4 : pair & 0x0F;
}

MagFile three_lines() {
    std::vector<std::uint8_t> flags(12, 0);
    flags[4] = flags[5] = 4;
    flags[9] = 1;
    return pack_mag(8, 3, 8, flags, random_bytes(18, 2));
}

MagFile three_lines_by_line() {
    MagFile m = three_lines();
    // Set after the offsets are laid out, so the sections stay in place and only the declared
    // sizes grow; another set_offsets() call would undo this.
    m.header.flag_b_size = 40000;
    m.header.pixel_size = 40000;
    return m;
}

}  // namespace korumi::test
