// MAG files from other writers: a left edge that is not the first pixel of a flag byte,
// and the screen_mode bits 0 to 2. The files are written here by a plain writer of the
// format's rules (not the library's encoder): stored lines aligned to whole flag bytes,
// each unit a copy of the unit above or to its left when it equals it, else stored.
#include <gtest/gtest.h>

#include <random>

#include "korumi/convert.hpp"
#include "korumi/mag_info.hpp"
#include "mag_builder.hpp"

namespace korumi {
namespace {

using test::BmpFile;
using test::Bytes;
using test::MagFile;
using test::ScratchDir;

// A picture as another program stores it: whole stored lines from xs to xe.
struct StoredPicture {
    std::uint16_t x_start, x_end, y_start, height;
    unsigned bits;
    std::uint32_t xs = 0, line_pixels = 0, line_bytes = 0;
    std::vector<Bytes> lines;  // line_bytes each, top line first

    StoredPicture(std::uint16_t x0, std::uint16_t x1, std::uint16_t y0, std::uint16_t h, unsigned b)
        : x_start(x0), x_end(x1), y_start(y0), height(h), bits(b) {
        const std::uint32_t per_flag_byte = bits == 8 ? 4 : 8;
        xs = x_start / per_flag_byte * per_flag_byte;
        const std::uint32_t xe = x_end / per_flag_byte * per_flag_byte + per_flag_byte - 1;
        line_pixels = xe - xs + 1;
        line_bytes = line_pixels * bits / 8;
    }

    std::uint8_t pixel(std::uint32_t y, std::uint32_t x) const {
        return test::pixel_at(lines[y], bits, x);
    }
};

// Units drawn from three values, and some lines repeating the one above, so that both
// copy flags of the writer occur; the pixels outside the picture are filled too.
StoredPicture make_picture(std::uint16_t x_start, std::uint16_t x_end, std::uint16_t y_start,
                           std::uint16_t height, unsigned bits, unsigned seed) {
    StoredPicture p(x_start, x_end, y_start, height, bits);
    std::mt19937 rng(seed);
    Bytes units(6);
    for (auto& b : units) b = static_cast<std::uint8_t>(rng());
    for (std::uint32_t y = 0; y < height; ++y) {
        if (y > 0 && rng() % 3 == 0) {
            p.lines.push_back(p.lines.back());
            continue;
        }
        Bytes line;
        for (std::uint32_t u = 0; u < p.line_bytes / 2; ++u) {
            const std::size_t pick = 2 * (rng() % 3);
            line.insert(line.end(), {units[pick], units[pick + 1]});
        }
        p.lines.push_back(line);
    }
    return p;
}

// Flag 4 (the unit one line up) when equal, else flag 1 (the unit to the left) when equal
// and not the first unit, else flag 0; flag bytes XORed with the line above, one flag_a
// bit per flag byte, non-zero bytes in flag_b.
MagFile write_mag(const StoredPicture& p, std::uint8_t screen_bits = 0) {
    const std::uint32_t units = p.line_bytes / 2;
    const std::uint32_t flag_width = units / 2;
    MagFile mag;
    mag.header.screen_mode = static_cast<std::uint8_t>((p.bits == 8 ? 0x80 : 0) | screen_bits);
    mag.header.x_start = p.x_start;
    mag.header.x_end = p.x_end;
    mag.header.y_start = p.y_start;
    mag.header.y_end = static_cast<std::uint16_t>(p.y_start + p.height - 1);
    for (std::uint32_t n = 0; n < (p.bits == 8 ? 256u : 16u); ++n) {
        mag.palette.insert(mag.palette.end(),
                           {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n + 1),
                            static_cast<std::uint8_t>(n + 2)});
    }
    std::vector<bool> bits;
    Bytes above(flag_width, 0);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        Bytes flags(units, 0);
        for (std::uint32_t u = 0; u < units; ++u) {
            const auto unit = [&](std::uint32_t line, std::uint32_t at) {
                return Bytes(p.lines[line].begin() + 2 * at, p.lines[line].begin() + 2 * at + 2);
            };
            if (y > 0 && unit(y, u) == unit(y - 1, u)) {
                flags[u] = 4;
            } else if (u > 0 && unit(y, u) == unit(y, u - 1)) {
                flags[u] = 1;
            } else {
                const Bytes stored = unit(y, u);
                mag.pixels.insert(mag.pixels.end(), stored.begin(), stored.end());
            }
        }
        for (std::uint32_t k = 0; k < flag_width; ++k) {
            const auto flag_byte = static_cast<std::uint8_t>(flags[2 * k] << 4 | flags[2 * k + 1]);
            const auto stored = static_cast<std::uint8_t>(flag_byte ^ above[k]);
            above[k] = flag_byte;
            bits.push_back(stored != 0);
            if (stored != 0) mag.flag_b.push_back(stored);
        }
    }
    if (mag.flag_b.size() % 2 == 1) mag.flag_b.push_back(0);
    mag.flag_a.assign((bits.size() + 7) / 8, 0);
    if (mag.flag_a.size() % 2 == 1) mag.flag_a.push_back(0);
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i]) mag.flag_a[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    mag.set_offsets();
    return mag;
}

Result decode_file(const ScratchDir& dir, const Bytes& mag) {
    test::write_file(dir.file("in.mag"), mag);
    return decode_bmp({dir.file("in.mag"), dir.file("out.bmp")});
}

// ---- a left edge inside a flag byte

struct PositionCase {
    std::uint16_t x_start, x_end, y_start, height;
    unsigned bits;
};

std::string position_name(const ::testing::TestParamInfo<PositionCase>& info) {
    const PositionCase& c = info.param;
    return std::to_string(c.bits) + "bit_x" + std::to_string(c.x_start) + "_to_" +
           std::to_string(c.x_end) + "_y" + std::to_string(c.y_start) + "_h" +
           std::to_string(c.height);
}

class LeftEdge : public ::testing::TestWithParam<PositionCase> {};

// Each BMP row is the stored line from the picture's left edge on: its pixels past x_end
// (up to the row's 4-byte end) are the stored line's next pixels, 0 past its end.
TEST_P(LeftEdge, RowsAreTheStoredLinesFromTheLeftEdgeOn) {
    const PositionCase& c = GetParam();
    const StoredPicture p =
        make_picture(c.x_start, c.x_end, c.y_start, c.height, c.bits, c.x_start * 131u + c.x_end);
    const MagFile mag = write_mag(p);
    ScratchDir dir;
    const Result r = decode_file(dir, mag.bytes());
    ASSERT_TRUE(r.ok()) << r.text();
    const Bytes out = test::read_file(dir.file("out.bmp"));
    const BmpFile bmp = test::parse_bmp(out);

    const std::uint32_t width = c.x_end - c.x_start + 1;
    const std::uint32_t row_bytes = c.bits == 8 ? width : (width + 1) / 2;
    const std::uint32_t stride = (row_bytes + 3) / 4 * 4;
    const std::uint32_t colours = c.bits == 8 ? 256 : 16;
    EXPECT_EQ(bmp.width, static_cast<std::int32_t>(width));
    EXPECT_EQ(bmp.height, c.height);
    EXPECT_EQ(bmp.bit_count, c.bits);
    EXPECT_EQ(out.size(), 54 + 4 * colours + stride * c.height);
    EXPECT_EQ(bmp.file_size, out.size());
    EXPECT_EQ(Bytes(bmp.colour_table.begin() + 4, bmp.colour_table.begin() + 8),
              (Bytes{3, 1, 2, 0}));  // entry 1: green 1, red 2, blue 3

    const std::uint32_t row_pixels = stride * 8 / c.bits;
    const std::uint32_t shift = c.x_start - p.xs;
    ASSERT_EQ(bmp.rows.size(), c.height);
    for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < row_pixels; ++x) {
            const std::uint32_t from = shift + x;
            const std::uint8_t want = from < p.line_pixels ? p.pixel(y, from) : 0;
            ASSERT_EQ(test::pixel_at(bmp.rows[y], c.bits, x), want)
                << "line " << y << ", pixel " << x;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LeftEdge,
    ::testing::Values(
        // 16 colours: every x_start mod 8 from 1 to 7, x_end mod 8 varied; a row that
        // ends inside the stored line, one that runs past it (zeros), a one-pixel picture.
        PositionCase{1, 8, 0, 5, 4}, PositionCase{2, 2, 0, 3, 4}, PositionCase{3, 20, 0, 6, 4},
        PositionCase{4, 11, 0, 4, 4}, PositionCase{5, 13, 0, 5, 4}, PositionCase{6, 17, 0, 7, 4},
        PositionCase{7, 7, 0, 3, 4}, PositionCase{7, 15, 0, 4, 4}, PositionCase{9, 30, 40, 20, 4},
        PositionCase{3, 644, 0, 19, 4}, PositionCase{1005, 1100, 7, 18, 4},
        // The widest stored line the window holds: 7,704 pixels from pixel 0.
        PositionCase{7, 7703, 0, 2, 4},
        // 256 colours: x_start mod 4 from 1 to 3, x_end mod 4 varied.
        PositionCase{1, 4, 0, 5, 8}, PositionCase{2, 2, 0, 3, 8}, PositionCase{3, 9, 0, 6, 8},
        PositionCase{3, 6, 0, 4, 8}, PositionCase{1, 3, 0, 4, 8}, PositionCase{5, 648, 2, 19, 8},
        PositionCase{2, 3850, 0, 2, 8}),
    position_name);

// ---- the screen_mode bits other writers set

struct ScreenCase {
    std::uint8_t bits;  // bits 0 to 2 of screen_mode
    bool two_hundred_lines, eight_colours, digital_palette;
};

class ScreenMode : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ScreenMode, IsReportedAndLeavesPixelsAndPaletteAsTheyAre) {
    const ScreenCase& c = GetParam();
    for (const unsigned depth : {4u, 8u}) {
        SCOPED_TRACE(depth);
        const StoredPicture p = make_picture(0, 40, 0, 6, depth, depth);
        ScratchDir dir;
        ASSERT_TRUE(decode_file(dir, write_mag(p).bytes()).ok());
        const Bytes plain = test::read_file(dir.file("out.bmp"));
        ASSERT_TRUE(decode_file(dir, write_mag(p, c.bits).bytes()).ok());
        EXPECT_EQ(test::read_file(dir.file("out.bmp")), plain);

        MagInfo info;
        ASSERT_TRUE(read_mag_info(dir.file("in.mag"), info).ok());
        EXPECT_EQ(info.header.two_hundred_lines(), c.two_hundred_lines);
        EXPECT_EQ(info.header.eight_colours(), c.eight_colours);
        EXPECT_EQ(info.header.digital_palette(), c.digital_palette);
        EXPECT_EQ(info.header.colours_256(), depth == 8);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bits, ScreenMode,
    ::testing::Values(ScreenCase{0x00, false, false, false}, ScreenCase{0x01, true, false, false},
                      ScreenCase{0x02, false, true, false}, ScreenCase{0x04, false, false, true},
                      ScreenCase{0x07, true, true, true}, ScreenCase{0x7F, true, true, true}));

}  // namespace
}  // namespace korumi
