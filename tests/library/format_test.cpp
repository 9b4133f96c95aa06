// The MAG records and the line geometry.
#include <gtest/gtest.h>

#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"

namespace korumi {
namespace {

// One row of the geometry table. The width is in pixels, bits is the colour depth per pixel, and
// the other four members are the expected results.
struct GeometryCase {
    std::uint32_t width;
    unsigned bits;
    std::uint32_t row_bytes, stride, unit_width, flag_width;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

// The sizes chain from one another. At width 641 and 4 bits, 320.5 bytes round up to a row of 321,
// the stride rounds up to 324, and halving twice gives 162 units and 81 flags. A stride that is a
// multiple of 4 makes both halvings exact.
TEST_P(Geometry, FollowsTheRowRoundedToFourBytes) {
    const GeometryCase c = GetParam();
    const LineGeometry g = LineGeometry::from_width(c.width, c.bits);
    EXPECT_EQ(g.row_bytes, c.row_bytes);
    EXPECT_EQ(g.stride, c.stride);
    EXPECT_EQ(g.unit_width, c.unit_width);
    EXPECT_EQ(g.flag_width, c.flag_width);
}

// The depth belongs in the generated name because widths 1, 6 and 641 occur at both depths, and
// GoogleTest requires unique names.
INSTANTIATE_TEST_SUITE_P(
    Widths, Geometry,
    ::testing::Values(GeometryCase{5, 4, 3, 4, 2, 1}, GeometryCase{6, 4, 3, 4, 2, 1},
                      GeometryCase{6, 8, 6, 8, 4, 2}, GeometryCase{1, 8, 1, 4, 2, 1},
                      GeometryCase{1, 4, 1, 4, 2, 1}, GeometryCase{640, 4, 320, 320, 160, 80},
                      GeometryCase{641, 4, 321, 324, 162, 81},
                      GeometryCase{641, 8, 641, 644, 322, 161},
                      GeometryCase{181, 8, 181, 184, 92, 46}),
    [](const auto& info) {
        return "width" + std::to_string(info.param.width) + "_" + std::to_string(info.param.bits) +
               "bit";
    });

// Flag A holds one bit per flag byte: 17 flags need 3 bytes, which round up to 4. The last case
// gives 65534, the largest even size that fits in 16 bits.
TEST(FlagA, SizeIsBitsRoundedToAnEvenByteCount) {
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0}, {1, 2}, {8, 2}, {16, 2}, {17, 4}, {24, 4}, {25, 4}, {64000, 8000}, {524272, 65534}};
    for (auto [flag_bytes, size] : cases)
        EXPECT_EQ(flag_a_size_for(flag_bytes), size) << flag_bytes;
}

TEST(Palette, NonZeroLevelsGetTheirLowFourBitsSet) {
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0x00}, {0x01, 0x0F}, {0x80, 0x8F}, {0xF0, 0xFF}, {0x0F, 0x0F}, {0xFF, 0xFF}};
    // The cast makes a failure print the level as a number, since a uint8_t would be streamed as a
    // character.
    for (auto [level, written] : cases) EXPECT_EQ(level_fill(level), written) << int(level);
}

TEST(BackDistance, CountsLinesOfUnitsPlusUnitsLeft) {
    const BackDistances d = back_distance(8);  // 4 units per line
    // Entries 4, 6, 9, 12 and 15 are 1, 2, 4, 8 and 16 whole lines; entry 11 is 4 lines plus 2
    // units, 4 * 4 + 2 = 18.
    const std::uint32_t expected[16] = {0, 1, 2, 4, 4, 5, 8, 9, 10, 16, 17, 18, 32, 33, 34, 64};
    for (int v = 0; v < 16; ++v) EXPECT_EQ(d[v], expected[v]) << v;
}

TEST(MagHeader, BytesAreLittleEndianAtTheirOffsets) {
    MagHeader h;
    h.screen_mode = screen_mode_256;
    // Each byte of a value differs, so a swapped order or a shifted offset shows up in the checks
    // below.
    h.x_start = 0x0102;
    h.y_end = 0x0304;
    h.flag_a_offset = 0x05060708;
    h.pixel_size = 0x0A0B0C0D;
    const auto b = h.to_bytes();
    EXPECT_EQ(b[3], 0x80);
    EXPECT_EQ(b[4], 0x02);
    EXPECT_EQ(b[5], 0x01);
    EXPECT_EQ(b[10], 0x04);
    EXPECT_EQ(b[11], 0x03);
    EXPECT_EQ(b[12], 0x08);
    EXPECT_EQ(b[15], 0x05);
    EXPECT_EQ(b[28], 0x0D);
    EXPECT_EQ(b[31], 0x0A);
    const MagHeader back = MagHeader::from_bytes(b.data());
    // Comparing the bytes also covers the fields left at their defaults.
    EXPECT_EQ(back.to_bytes(), b);
}

TEST(MagHeader, SizesAreComputedInSixteenBits) {
    MagHeader h;
    h.x_start = 8;
    h.x_end = 647;
    h.y_start = 5;
    h.y_end = 4;  // wraps
    EXPECT_EQ(h.width(), 640);
    // Both ends are inclusive, so this is 4 - 5 + 1: the difference wraps to 0xFFFF and adding 1
    // brings it to 0.
    EXPECT_EQ(h.height(), 0);
}

TEST(HeaderText, PadsAndCutsTheFixedFields) {
    EXPECT_EQ(build_header_text({"PC98", "ABC", "memo"}),
              std::string("MAKI02  PC98 ABC                memo"));
    EXPECT_EQ(build_header_text({"X", "", ""}), std::string("MAKI02  X                       "));
    EXPECT_EQ(build_header_text({"LONGER", "A NAME OF MORE THAN 18", "m"}),
              std::string("MAKI02  LONG A NAME OF MORE THA m"));
    // The fixed part is 8 + 4 + 1 + 18 + 1 = 32 bytes; the comment follows it without padding.
    EXPECT_EQ(build_header_text({"PC98", "ABC", ""}).size(), 32u);
}

TEST(HeaderText, ComposedAsTheToolAndThePageWriteIt) {
    EXPECT_EQ(compose_header_text({"PC98", "", "memo"}).text,
              build_header_text({"PC98", default_user_name, "memo"}));
    EXPECT_EQ(compose_header_text({"PC98", "TARO", "memo"}).text,
              build_header_text({"PC98", "TARO", "memo"}));

    using Field = ComposedHeaderText::Field;
    // A field containing 0x1A is refused, even as the 18th and last character that the user name
    // keeps. The split literal stops the hex escape from taking the "af" of "after" as further
    // digits.
    const struct {
        MagPreambleFields fields;
        Field refused;
    } cases[] = {
        {{"P\x1A", "TARO", "memo"}, Field::machine_code},
        {{"PC98", "SEVENTEEN LETTERS\x1A", "memo"}, Field::user_name},
        {{"PC98", "TARO",
          "before\x1A"
          "after"},
         Field::comment},
        {{"PC98", "\x1A", "\x1A"}, Field::user_name},  // the first field that holds it
    };
    for (const auto& c : cases) {
        const ComposedHeaderText composed = compose_header_text(c.fields);
        EXPECT_EQ(composed.refused, c.refused) << c.fields.user_name;
        EXPECT_TRUE(composed.text.empty());
    }
}

struct TempNameCase {
    PathSyntax syntax;
    const char* dir;
    const char* path;
};

// A bare DOS drive gets no separator, because "C:\" would mean the root instead of the drive's
// current directory. In POSIX syntax "a:" is an ordinary directory name and gets its slash.
TEST(TempFilePath, JoinsTheDirectoryInTheHostsSyntax) {
    const TempNameCase cases[] = {
        {PathSyntax::dos, "C:", "C:krmipic.tmp"},
        {PathSyntax::dos, "C:\\TMP", "C:\\TMP\\krmipic.tmp"},
        {PathSyntax::dos, "C:\\TMP\\", "C:\\TMP\\krmipic.tmp"},
        {PathSyntax::dos, "", "krmipic.tmp"},
        {PathSyntax::posix, "/tmp", "/tmp/krmipic.tmp"},
        {PathSyntax::posix, "/tmp/", "/tmp/krmipic.tmp"},
        {PathSyntax::posix, "a:", "a:/krmipic.tmp"},
        {PathSyntax::posix, "", "krmipic.tmp"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(temp_file_path(c.dir, "krmipic.tmp", c.syntax), c.path) << c.dir;
    // A long directory must come through whole, not cut to a fixed length.
    const std::string long_dir(1000, 'd');
    EXPECT_EQ(temp_file_path(long_dir, "krmimap.tmp", PathSyntax::posix),
              long_dir + "/krmimap.tmp");
}

}  // namespace
}  // namespace korumi
