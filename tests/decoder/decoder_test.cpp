// MAG to BMP: the worked examples, the header checks, files whose parts do not agree, and
// the failures of the platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "korumi.h"
#include "korumi/busy_guard.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_info.hpp"
#include "korumi/platform.hpp"
#include "mag_builder.hpp"

namespace korumi {
namespace {

using test::BmpFile;
using test::Bytes;
using test::MagFile;
using test::random_bytes;
using test::ScratchDir;

// Writes the MAG file into `dir` and decodes it into "out.bmp".
Result decode_file(const ScratchDir& dir, const Bytes& mag, Platform* platform = nullptr) {
    // Both names are fixed, so a second call in the same directory replaces the earlier out.bmp. A
    // test that compares two decodes has to read the first output before it calls this again.
    test::write_file(dir.file("in.mag"), mag);
    return decode_bmp({dir.file("in.mag"), dir.file("out.bmp")}, {platform});
}

// A failed decode is recorded without ending the test, since a fatal assertion cannot be used in a
// function that returns a value. The caller then gets an empty BmpFile, which is why tests assert
// the number of rows before they index them.
BmpFile decode_ok(const ScratchDir& dir, const Bytes& mag) {
    const Result r = decode_file(dir, mag);
    EXPECT_TRUE(r.ok()) << r.text();
    if (!r.ok()) return {};
    return test::parse_bmp(test::read_file(dir.file("out.bmp")));
}

// ---- the header and the comment

struct CommentCase {
    const char* name;
    std::string text;  // everything before the 0x1A
    // Offset of the byte after the 0x1A that ends the comment: 31 for a text of 30 bytes.
    std::uint32_t header_pos;
};

class CommentScan : public ::testing::TestWithParam<CommentCase> {};

// The text needs at least 30 bytes, because substr(30) throws on a shorter one; at exactly 30 it
// gives the empty comment. The picture is 8 pixels wide at 8 bits, so a line is 8 bytes with no
// padding, and three different random lines would show a header read from the wrong place.
TEST_P(CommentScan, HeaderFollowsTheFirstCommentEndFromOffset30) {
    const CommentCase& c = GetParam();
    ScratchDir dir;
    const Bytes lines = random_bytes(8 * 3, 1);
    MagFile mag = test::pack_stored(8, 3, 8, lines);
    mag.text = c.text;
    // Checks the builder against the hand-written offset first, so that a wrong table entry is not
    // taken for a decoder error.
    ASSERT_EQ(mag.header_pos(), c.header_pos);
    const BmpFile bmp = decode_ok(dir, mag.bytes());
    ASSERT_EQ(bmp.rows.size(), 3u);
    for (std::size_t y = 0; y < 3; ++y) {
        EXPECT_EQ(bmp.rows[y], Bytes(lines.begin() + 8 * y, lines.begin() + 8 * y + 8)) << y;
    }
    MagInfo info;
    ASSERT_TRUE(read_mag_info(dir.file("in.mag"), info).ok());
    EXPECT_EQ(info.header_pos, c.header_pos);
    EXPECT_EQ(info.comment, c.text.substr(30));
    EXPECT_EQ(info.machine_code, c.text.substr(8, 4));
    EXPECT_EQ(info.user_name, c.text.substr(12, 18));
    // The end coordinate is inclusive: 8 pixels starting at 0 end at 7.
    EXPECT_EQ(info.header.x_end, 7);
    EXPECT_EQ(info.file_size, mag.bytes().size());
}

// Exactly 30 bytes: 8 of magic, 4 of machine code and 18 of user name. Whatever a case appends
// therefore starts at offset 30, where the comment begins.
const std::string kPreamble = "MAKI02  PC98" + std::string(18, 'U');

// The lengths sit around multiples of 256 bytes counted from offset 30. With 255 comment bytes the
// 0x1A is at 285, the last byte of the first 256; with 256 it is at 286, the first byte of the
// next. In the last case a 0x1A at offset 17 belongs to the user name and must be passed over:
// "memo" fills 30 to 33, the real end is at 34 and the header at 35.
INSTANTIATE_TEST_SUITE_P(
    Comments, CommentScan,
    ::testing::Values(CommentCase{"empty", kPreamble, 31},
                      CommentCase{"one_byte", kPreamble + "c", 32},
                      CommentCase{"ends_first_block", kPreamble + std::string(255, 'c'), 286},
                      CommentCase{"starts_second_block", kPreamble + std::string(256, 'c'), 287},
                      CommentCase{"in_second_block", kPreamble + std::string(300, 'c'), 331},
                      CommentCase{"in_third_block", kPreamble + std::string(600, 'c'), 631},
                      CommentCase{"comment_end_in_user_name",
                                  "MAKI02  PC98" + std::string(5, 'U') + "\x1A" +
                                      std::string(12, 'U') + "memo",
                                  35}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- geometry and the BMP header

struct SizeCase {
    std::uint16_t width, height;
    unsigned bits;
    // Bytes in one decoded line, a multiple of 4, and the length of the whole BMP: 54 + 4 *
    // colours + stride * height. For 640 x 400 at 4 bits that is 54 + 64 + 320 * 400 = 128118.
    std::uint32_t stride, file_size;
};

class BmpGeometry : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BmpGeometry, HeaderFieldsAndWholeLines) {
    const SizeCase c = GetParam();
    ScratchDir dir;
    const Bytes lines = random_bytes(std::size_t{c.stride} * c.height, c.width);
    const BmpFile bmp = decode_ok(dir, test::pack_stored(c.width, c.height, c.bits, lines).bytes());
    // The length on disk and the length the header declares are checked separately, as either
    // could be wrong alone.
    EXPECT_EQ(test::read_file(dir.file("out.bmp")).size(), c.file_size);
    EXPECT_EQ(bmp.file_size, c.file_size);
    const std::uint32_t colours = c.bits == 8 ? 256 : 16;
    // The pixels follow 54 bytes of headers and four bytes for each colour, so they start at 118
    // for 16 colours and at 1078 for 256.
    EXPECT_EQ(bmp.off_bits, 54 + 4 * colours);
    EXPECT_EQ(bmp.info_size, 40u);
    EXPECT_EQ(bmp.width, c.width);
    EXPECT_EQ(bmp.height, c.height);
    EXPECT_EQ(bmp.planes, 1);
    EXPECT_EQ(bmp.bit_count, c.bits);
    EXPECT_EQ(bmp.compression, 0u);
    // Zero is a valid image size for an uncompressed BMP.
    EXPECT_EQ(bmp.size_image, 0u);
    EXPECT_EQ(bmp.clr_used, colours);
    EXPECT_EQ(bmp.clr_important, 0u);
    // Each row is the whole decoded line, the bytes past the width included.
    for (std::size_t y = 0; y < c.height; ++y) {
        ASSERT_EQ(bmp.rows[y],
                  Bytes(lines.begin() + y * c.stride, lines.begin() + (y + 1) * c.stride))
            << "line " << y;
    }
}

// Widths are chosen around the rounding to 4 bytes. 641 pixels at 4 bits need 321 bytes and become
// 324; 6 pixels at 8 bits become 8, and a single pixel still takes 4. The last two cases give
// lines of 3852 bytes at both depths; one pixel more at 8 bits is among the refused files below.
INSTANTIATE_TEST_SUITE_P(
    Sizes, BmpGeometry,
    ::testing::Values(SizeCase{640, 400, 4, 320, 128118}, SizeCase{640, 400, 8, 640, 257078},
                      SizeCase{641, 3, 4, 324, 118 + 3 * 324},
                      SizeCase{641, 3, 8, 644, 1078 + 3 * 644}, SizeCase{1, 5, 4, 4, 118 + 5 * 4},
                      SizeCase{1, 5, 8, 4, 1078 + 5 * 4}, SizeCase{5, 2, 4, 4, 118 + 2 * 4},
                      SizeCase{6, 2, 8, 8, 1078 + 2 * 8},
                      SizeCase{3852, 2, 8, 3852, 1078 + 2 * 3852},
                      SizeCase{7704, 2, 4, 3852, 118 + 2 * 3852}));

TEST(DecoderGeometry, PositionOfThePictureIsIgnored) {
    ScratchDir dir;
    const Bytes lines = random_bytes(320 * 2, 3);
    MagFile at_zero = test::pack_stored(640, 2, 4, lines);
    MagFile shifted = at_zero;
    // The window keeps its size, 647 - 8 + 1 = 640 by 101 - 100 + 1 = 2. Its start of 8 pixels is
    // one whole flag byte at 16 colours, so the stored lines stay as long as before and the same
    // section bytes still fit them.
    shifted.header.x_start = 8;
    shifted.header.x_end = 647;
    shifted.header.y_start = 100;
    shifted.header.y_end = 101;
    ASSERT_TRUE(decode_file(dir, at_zero.bytes()).ok());
    const Bytes expected = test::read_file(dir.file("out.bmp"));
    ASSERT_TRUE(decode_file(dir, shifted.bytes()).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), expected);
}

// MAG stores an entry as green, red, blue and BMP as blue, green, red, zero, so 10 20 30 has to
// come out as 30 10 20 00. Entry 15 is read at palette byte 3 * 15 = 45 and written at table byte
// 4 * 15 = 60. The three values of an entry differ, so a swapped pair would show.
TEST(DecoderGeometry, PaletteEntriesBecomeColourTableEntries) {
    ScratchDir dir;
    MagFile mag = test::pack_stored(4, 1, 4, Bytes(4, 0));
    mag.palette[0] = 0x10;   // green
    mag.palette[1] = 0x20;   // red
    mag.palette[2] = 0x30;   // blue
    mag.palette[45] = 0x01;  // entry 15: green, red, blue
    mag.palette[46] = 0x02;
    mag.palette[47] = 0x03;
    const BmpFile bmp = decode_ok(dir, mag.bytes());
    ASSERT_EQ(bmp.colour_table.size(), 64u);
    EXPECT_EQ(Bytes(bmp.colour_table.begin(), bmp.colour_table.begin() + 4),
              (Bytes{0x30, 0x10, 0x20, 0x00}));
    EXPECT_EQ(Bytes(bmp.colour_table.begin() + 60, bmp.colour_table.end()),
              (Bytes{0x03, 0x01, 0x02, 0x00}));
}

// ---- flags

TEST(DecoderFlags, FlagOneOnTheFirstUnitCopiesTheLastUnitOfTheLineAbove) {
    ScratchDir dir;
    // Line 0: unit 0 copies from before the picture (0); line 1: unit 0 copies line 0's unit 3.
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // At 8 bits a unit is two pixels, so a line has four units. Six of the eight flags are 0 and
    // use up the twelve stored bytes in order; flag 1 goes back one unit in the running sequence,
    // across the line start.
    const BmpFile bmp =
        decode_ok(dir, test::pack_mag(8, 2, 8, {1, 0, 0, 0, 1, 0, 0, 0}, pixels).bytes());
    ASSERT_EQ(bmp.rows.size(), 2u);
    EXPECT_EQ(bmp.rows[0], (Bytes{0, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(bmp.rows[1], (Bytes{5, 6, 7, 8, 9, 10, 11, 12}));
}

// Sources exactly a whole number of lines left of the unit, worked out by hand from the
// position table: the copy takes the unit in the same place that many lines further up.
struct LeftEdgeExample {
    const char* name;
    std::uint16_t width, height;
    unsigned bits;
    std::vector<std::uint8_t> flags;  // true flags, one per unit, line by line
    Bytes pixels;                     // the stored units in order
    std::vector<Bytes> rows;          // the decoded lines, top first
};

// In each example the number of 0 flags must be half the number of stored bytes. The first has
// five zeros among ten flags and ten bytes, the second eight zeros and sixteen bytes.
const LeftEdgeExample kLeftEdge[] = {
    // 2 units a line (256 colours, 4 pixels).
    //   line 2: unit 0 flag 2, 2 units back = line 1 unit 0; unit 1 flag 3, 4 back = line 0
    //           unit 1
    //   line 3: unit 0 flag 8, 2 lines up and 2 left = line 0 unit 0
    //   line 4: unit 0 flag 3, 4 back = line 2 unit 0; unit 1 flag 2 = line 3 unit 1
    {"two_units",
     4,
     5,
     8,
     {0, 0, 0, 0, 2, 3, 8, 0, 3, 2},
     {0x11, 0x12, 0x13, 0x14, 0x21, 0x22, 0x23, 0x24, 0x31, 0x32},
     {{0x11, 0x12, 0x13, 0x14},
      {0x21, 0x22, 0x23, 0x24},
      {0x21, 0x22, 0x13, 0x14},
      {0x11, 0x12, 0x31, 0x32},
      {0x21, 0x22, 0x31, 0x32}}},
    // 4 units a line (16 colours, 16 pixels): flag 3 on unit 0 is line above's unit 0.
    //   line 1: units 0 and 3 flag 3 = line 0 units 0 and 3
    //   line 2: units 0 and 1 flag 3 = line 1 units 0 and 1
    {"four_units",
     16,
     3,
     4,
     {0, 0, 0, 0, 3, 0, 0, 3, 3, 3, 0, 0},
     {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x10, 0x32, 0x54, 0x76, 0x98, 0xBA, 0xDC,
      0xFE},
     {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
      {0x01, 0x23, 0x10, 0x32, 0x54, 0x76, 0xCD, 0xEF},
      {0x01, 0x23, 0x10, 0x32, 0x98, 0xBA, 0xDC, 0xFE}}},
};

class LeftEdgeCopies : public ::testing::TestWithParam<LeftEdgeExample> {};

TEST_P(LeftEdgeCopies, SourceWholeLinesToTheLeftIsTheUnitThatManyLinesUp) {
    const LeftEdgeExample& c = GetParam();
    ScratchDir dir;
    const BmpFile bmp =
        decode_ok(dir, test::pack_mag(c.width, c.height, c.bits, c.flags, c.pixels).bytes());
    // Fatal, because the loop below indexes the decoded rows by the expected count.
    ASSERT_EQ(bmp.rows.size(), c.rows.size());
    for (std::size_t y = 0; y < c.rows.size(); ++y) EXPECT_EQ(bmp.rows[y], c.rows[y]) << y;
}

INSTANTIATE_TEST_SUITE_P(Examples, LeftEdgeCopies, ::testing::ValuesIn(kLeftEdge),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DecoderFlags, CopiesReachBackThroughTheWindow) {
    // Every flag on line y copies from a line that exists, so the picture is the first line
    // repeated through every copy position.
    ScratchDir dir;
    const std::uint16_t height = 20;
    std::vector<std::uint8_t> flags(4 * height, 0);
    const Bytes first = {1, 2, 3, 4, 5, 6, 7, 8};
    for (std::size_t y = 1; y < height; ++y) {
        for (std::size_t u = 0; u < 4; ++u) {
            // flag 4 (one line up) for the first lines, then the longest reach allowed.
            std::uint8_t f = 4;
            if (y >= 2 && u >= 1) f = 7;             // 1 left, 2 up: the unit to the left 2 up
            if (y >= 16 && u == 0) f = 15;           // 16 up
            if (y >= 8 && u == 0 && y < 16) f = 12;  // 8 up
            flags[y * 4 + u] = f;
        }
    }
    const BmpFile bmp = decode_ok(dir, test::pack_mag(8, height, 8, flags, first).bytes());
    ASSERT_EQ(bmp.rows.size(), height);
    // Reference: run the copies by hand over the whole picture.
    std::vector<Bytes> want(height, Bytes(8, 0));
    want[0] = first;
    for (std::size_t y = 1; y < height; ++y) {
        for (std::size_t u = 0; u < 4; ++u) {
            const CopyPosition p = position_table[flags[y * 4 + u]];
            const long index = static_cast<long>((y - p.dy) * 4 + u) - p.dx;
            for (int b = 0; b < 2; ++b) want[y][2 * u + b] = want[index / 4][2 * (index % 4) + b];
        }
        EXPECT_EQ(bmp.rows[y], want[y]) << "line " << y;
    }
}

TEST(DecoderFlags, FlagFifteenCopiesZeroOnTheFirstSixteenLines) {
    ScratchDir dir;
    const std::uint16_t height = 18;
    std::vector<std::uint8_t> flags(2 * height, 0);
    Bytes pixels = {0xA1, 0xA2, 0xB1, 0xB2};  // line 0: both units stored
    for (std::size_t y = 1; y < height; ++y) {
        // With two units a line this is unit 0 of line y. Unit 1 stays stored and carries the line
        // number, so a row that comes from the wrong line can be recognised.
        flags[2 * y] = 15;
        pixels.insert(pixels.end(), {static_cast<std::uint8_t>(y), 0x55});
    }
    const BmpFile bmp = decode_ok(dir, test::pack_mag(4, height, 8, flags, pixels).bytes());
    ASSERT_EQ(bmp.rows.size(), height);
    EXPECT_EQ(bmp.rows[0], (Bytes{0xA1, 0xA2, 0xB1, 0xB2}));
    for (std::size_t y = 1; y < 16; ++y) {
        EXPECT_EQ(bmp.rows[y], (Bytes{0, 0, static_cast<std::uint8_t>(y), 0x55})) << y;
    }
    EXPECT_EQ(bmp.rows[16], (Bytes{0xA1, 0xA2, 16, 0x55}));
    EXPECT_EQ(bmp.rows[17], (Bytes{0, 0, 17, 0x55}));
}

TEST(DecoderFlags, SecondLineIsXoredWithTheFirstLinesTrueFlags) {
    // Line 1 repeats line 0's flags, so its stored flag bytes are 0 and flag_b holds only
    // line 0's bytes; a decoder that did not XOR would store line 1's units again.
    ScratchDir dir;
    const std::vector<std::uint8_t> flags = {0, 1, 0, 1, 0, 1, 0, 1};
    const Bytes pixels = {1, 2, 3, 4, 5, 6, 7, 8};
    const MagFile mag = test::pack_mag(8, 2, 8, flags, pixels);
    ASSERT_EQ(mag.flag_b, (Bytes{0x01, 0x01}));
    ASSERT_EQ(mag.flag_a[0], 0xC0);
    const BmpFile bmp = decode_ok(dir, mag.bytes());
    // Each stored unit is followed by a copy of itself. Four 0 flags take the eight pixel bytes,
    // two units on each line.
    EXPECT_EQ(bmp.rows[0], (Bytes{1, 2, 1, 2, 3, 4, 3, 4}));
    EXPECT_EQ(bmp.rows[1], (Bytes{5, 6, 5, 6, 7, 8, 7, 8}));
}

TEST(DecoderFlags, FlagABitsRunOnAcrossLineStarts) {
    // 641 pixels at 16 colours: flag_width 81, so line 1's first bit is bit 0x40 of the
    // eleventh flag_a byte.
    ScratchDir dir;
    const LineGeometry g = LineGeometry::from_width(641, 4);
    ASSERT_EQ(g.flag_width, 81u);
    std::vector<std::uint8_t> flags(2 * g.unit_width, 0);
    flags[g.unit_width] = 4;  // line 1, unit 0 and 1: copy the line above
    flags[g.unit_width + 1] = 4;
    Bytes pixels = random_bytes(g.stride + g.stride - 4, 9);
    const MagFile mag = test::pack_mag(641, 2, 4, flags, pixels);
    ASSERT_EQ(mag.flag_a[10], 0x40);
    // The one non-zero flag byte is 0x44, both units flag 4; the 0x00 after it brings the section
    // to an even length.
    ASSERT_EQ(mag.flag_b, (Bytes{0x44, 0x00}));
    const BmpFile bmp = decode_ok(dir, mag.bytes());
    ASSERT_EQ(bmp.rows.size(), 2u);
    EXPECT_EQ(bmp.rows[0], Bytes(pixels.begin(), pixels.begin() + g.stride));
    Bytes line1(pixels.begin(), pixels.begin() + 4);
    line1.insert(line1.end(), pixels.begin() + g.stride, pixels.end());
    EXPECT_EQ(bmp.rows[1], line1);
}

// ---- read modes

TEST(DecoderReadModes, PixelSizeAroundTheLimitGivesTheSameOutput) {
    // 128 lines of 128 units, one of them a copy: 16,383 stored units, 32,766 bytes, and a
    // pixel section of 32,768 bytes.
    ScratchDir dir;
    const std::uint16_t width = 256, height = 128;
    std::vector<std::uint8_t> flags(std::size_t{128} * height, 0);
    flags[5 * 128 + 7] = 1;
    MagFile mag = test::pack_mag(width, height, 8, flags, random_bytes(32768, 5));
    ASSERT_EQ(mag.header.pixel_size, 32768u);
    ASSERT_TRUE(decode_file(dir, mag.bytes()).ok());
    const Bytes expected = test::read_file(dir.file("out.bmp"));
    // Just the declared size changes, not the bytes in the file. 32766 is the least that covers
    // the stored units, 32767 is odd, and the last two claim more than the file holds. The flags
    // take the same 32766 bytes each time, so the picture must not change.
    for (std::uint32_t size : {32766u, 32767u, 40000u, 0xFFFFFFFFu}) {
        mag.header.pixel_size = size;
        const Result r = decode_file(dir, mag.bytes());
        ASSERT_TRUE(r.ok()) << size << ": " << r.text();
        EXPECT_EQ(test::read_file(dir.file("out.bmp")), expected) << size;
    }
}

TEST(DecoderReadModes, FlagBReadLineByLineGivesTheSameOutput) {
    // Every flag byte non-zero: 16,384 flag_b bytes... pushed past the limit by the size field.
    ScratchDir dir;
    const std::uint16_t width = 64, height = 300;  // 16 flag bytes per line
    std::vector<std::uint8_t> flags(std::size_t{32} * height, 0);
    Bytes pixels;
    for (std::size_t y = 0; y < height; ++y) {
        for (std::size_t u = 0; u < 32; ++u) {
            // stored units on line 0, then alternating copy positions
            if (y == 0) continue;
            flags[y * 32 + u] = static_cast<std::uint8_t>((y + u) % 3 == 0 ? 4 : (u == 0 ? 0 : 1));
        }
    }
    // Supplies two bytes for each 0 flag, in flag order, which is the order the decoder takes them
    // in. The first byte is the low byte of the unit's index.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        if (flags[i] == 0) pixels.insert(pixels.end(), {static_cast<std::uint8_t>(i), 0x33});
    }
    MagFile mag = test::pack_mag(width, height, 8, flags, pixels);
    ASSERT_TRUE(decode_file(dir, mag.bytes()).ok());
    const Bytes expected = test::read_file(dir.file("out.bmp"));
    // The true size is put back before the pixel section is changed, so that the last decode does
    // not keep the enlarged flag_b claim.
    const std::uint32_t real = mag.header.flag_b_size;
    mag.header.flag_b_size = 40000;  // line by line; the pixel data follows flag_b
    ASSERT_TRUE(decode_file(dir, mag.bytes()).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), expected);
    mag.header.flag_b_size = real;
    // The added zeros lie behind the last stored unit and no flag asks for them. The header is set
    // again afterwards because the section has grown.
    mag.pixels.resize(40000, 0);  // both line by line
    mag.set_offsets();
    ASSERT_TRUE(decode_file(dir, mag.bytes()).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), expected);
}

// ---- sections at their offsets

TEST(DecoderSections, SectionsAreReadAtTheirOffsetsAcrossGaps) {
    ScratchDir dir;
    std::vector<std::uint8_t> flags(4 * 3, 0);
    // One copy among twelve units leaves eleven stored, hence 2 * 11 pixel bytes, and makes flag_b
    // hold something that can be read from the wrong place.
    flags[5] = 1;
    const Bytes pixels = random_bytes(2 * 11, 4);
    const MagFile plain = test::pack_mag(8, 3, 8, flags, pixels);
    ASSERT_TRUE(decode_file(dir, plain.bytes()).ok());
    const Bytes expected = test::read_file(dir.file("out.bmp"));

    // Gaps between every two sections, filled with bytes that would spoil the picture.
    MagFile gaps = plain;
    // The extra bytes are added to the section vectors to get them into the file, and the header
    // is then written by hand so that they count as gaps. flag_b keeps its true size, while its
    // offset and the pixel offset move past the padding. The space between the flag_a and flag_b
    // offsets grows by the 7 bytes, so a longer flag_a than the picture needs has to be accepted
    // too.
    gaps.flag_a.insert(gaps.flag_a.end(), 7, 0xFF);
    gaps.flag_b.insert(gaps.flag_b.end(), 5, 0xEE);
    gaps.set_offsets();
    gaps.header.flag_b_offset =
        plain.header.flag_a_offset + static_cast<std::uint32_t>(gaps.flag_a.size());
    gaps.header.flag_b_size = plain.header.flag_b_size;
    gaps.header.pixel_offset =
        gaps.header.flag_b_offset + static_cast<std::uint32_t>(gaps.flag_b.size());
    ASSERT_TRUE(decode_file(dir, gaps.bytes()).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), expected);
}

TEST(DecoderSections, ShortPaletteLeavesTheLaterEntriesZero) {
    // A palette of 20 entries, as the encoder writes for a BMP declaring 20 colours.
    ScratchDir dir;
    MagFile mag = test::pack_stored(4, 2, 8, random_bytes(8, 6));
    // 60 bytes in place of 768. The offsets are set again, since the sections now begin earlier in
    // the file.
    mag.palette.resize(3 * 20);
    mag.set_offsets();
    const BmpFile bmp = decode_ok(dir, mag.bytes());
    ASSERT_EQ(bmp.colour_table.size(), 1024u);
    for (std::size_t n = 0; n < 256; ++n) {
        const Bytes entry(bmp.colour_table.begin() + 4 * n, bmp.colour_table.begin() + 4 * n + 4);
        // The builder's 256-colour palette is a grey ramp in which entry n has level n, so entry
        // 19 is 19, 19, 19 and entry 20, the first one missing, must be black.
        const std::uint8_t level = n < 20 ? static_cast<std::uint8_t>(n * 255 / 255) : 0;
        EXPECT_EQ(entry, (Bytes{level, level, level, 0})) << "entry " << n;
    }
    // The second line of 4 bytes must be right as well: a decoder that assumed a full palette
    // would look for the sections too far on.
    EXPECT_EQ(bmp.rows[1], Bytes(mag.pixels.begin() + 4, mag.pixels.end()));
}

TEST(DecoderSections, ShortReadIsNoErrorWhereTheFlagsDoNotNeedTheBytes) {
    ScratchDir dir;
    // Every unit is stored, so decoding takes exactly 16 pixel bytes and none from flag_b. The
    // declared sizes below can then exceed the file without any needed byte being absent.
    MagFile mag = test::pack_stored(8, 2, 8, random_bytes(16, 7));
    ASSERT_TRUE(decode_file(dir, mag.bytes()).ok());
    const Bytes expected = test::read_file(dir.file("out.bmp"));
    mag.header.pixel_size = 1000;  // beyond the end of the file
    mag.header.flag_b_size = 2;    // the flags take none
    ASSERT_TRUE(decode_file(dir, mag.bytes()).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), expected);
    mag.header.pixel_size = 50000;  // line by line, beyond the end of the file
    ASSERT_TRUE(decode_file(dir, mag.bytes()).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), expected);
}

// ---- refused files

struct BrokenCase {
    const char* name;
    Error error;
    bool creates_bmp;  // whether the destination is created before the failure
    // A plain function pointer, so the lambdas in the table capture nothing and a file is built
    // when its test runs.
    MagFile (*make)();
};

MagFile small_mag() {
    std::vector<std::uint8_t> flags(4 * 3, 0);
    flags[4] = 4;
    flags[5] = 4;
    flags[9] = 1;  // a copy in every line but the first: flag_b holds bytes
    return test::pack_mag(8, 3, 8, flags, random_bytes(2 * 9, 8));
}
// The edit comes after packing, so the sections keep their bytes and the header alone disagrees
// with them.
MagFile with_header(void (*edit)(MagHeader&)) {
    MagFile m = small_mag();
    edit(m.header);
    return m;
}
// Stands in for a file cut short: trailing parts removed after the offsets are set.
MagFile cut(void (*edit)(MagFile&)) {
    // The header still has the sizes and offsets of the complete file unless the edit changes them
    // too.
    MagFile m = small_mag();
    edit(m);
    return m;
}

// Failures that the header alone reveals leave the destination untouched; those that appear while
// the sections are being read come after the BMP has been created. A check that moves to the other
// side of that point changes the third column.
const BrokenCase kBroken[] = {
    {"x_end_before_x_start", Error::too_large, false,
     [] {
         // The end is one before the start, so the inclusive width is 8 - 9 + 1 = 0. An end of
         // 0xFFFF with a start of 0 reaches the same value by another way: 65536 cut to 16 bits.
         return with_header([](MagHeader& h) {
             h.x_start = 9;
             h.x_end = 8;
         });
     }},
    {"y_end_before_y_start", Error::too_large, false,
     [] {
         return with_header([](MagHeader& h) {
             h.y_start = 3;
             h.y_end = 2;
         });
     }},
    {"width_wraps_to_zero", Error::too_large, false,
     [] { return with_header([](MagHeader& h) { h.x_end = 0xFFFF; }); }},
    {"height_wraps_to_zero", Error::too_large, false,
     [] { return with_header([](MagHeader& h) { h.y_end = 0xFFFF; }); }},
    {"window_beyond_a_block", Error::too_large, false,
     [] { return with_header([](MagHeader& h) { h.x_end = 3852; }); }},  // 3853 pixels at 8 bits
    // 3852 pixels, but the stored lines run from pixel 0 to 3855.
    {"stored_lines_beyond_a_block", Error::too_large, false,
     [] {
         // At 8 bits a flag byte covers 4 pixels. The window starts in the one for pixels 0 to 3
         // and ends in the one for 3852 to 3855, so a line takes 3856 bytes although the window
         // itself would fit.
         return with_header([](MagHeader& h) {
             h.x_start = 1;
             h.x_end = 3852;
         });
     }},
    {"flag_a_beyond_a_block", Error::too_large, false,
     [] { return with_header([](MagHeader& h) { h.flag_b_offset = h.flag_a_offset + 65536; }); }},
    {"flag_b_offset_before_flag_a", Error::inconsistent_mag, false,
     [] { return with_header([](MagHeader& h) { h.flag_b_offset = h.flag_a_offset - 1; }); }},
    {"flag_a_shorter_than_the_flags", Error::inconsistent_mag, false,
     [] { return with_header([](MagHeader& h) { h.y_end = 20; }); }},  // 21 lines: 42 bits > 16
    {"flag_b_size_too_small", Error::inconsistent_mag, true,
     [] { return with_header([](MagHeader& h) { h.flag_b_size = 1; }); }},
    {"flag_b_size_zero", Error::inconsistent_mag, true,
     [] { return with_header([](MagHeader& h) { h.flag_b_size = 0; }); }},
    {"pixel_size_too_small", Error::inconsistent_mag, true,
     [] { return with_header([](MagHeader& h) { h.pixel_size -= 2; }); }},
    {"pixel_size_odd", Error::inconsistent_mag, true,
     [] { return with_header([](MagHeader& h) { h.pixel_size -= 1; }); }},
    {"pixels_cut_by_the_end_of_the_file", Error::inconsistent_mag, true,
     [] { return cut([](MagFile& m) { m.pixels.resize(m.pixels.size() - 2); }); }},
    {"pixels_cut_when_read_by_line", Error::inconsistent_mag, true,
     [] {
         return cut([](MagFile& m) {
             m.pixels.resize(m.pixels.size() - 2);
             // The larger declared size makes the decoder read line by line, so the same missing
             // unit is met on the other read path.
             m.header.pixel_size = 40000;
         });
     }},
    {"flag_b_and_pixels_beyond_the_file", Error::inconsistent_mag, true,
     [] {
         return cut([](MagFile& m) {
             m.flag_b.clear();
             m.pixels.clear();
         });
     }},
    {"flag_b_beyond_the_file_by_line", Error::inconsistent_mag, true,
     [] {
         return cut([](MagFile& m) {
             m.flag_b.clear();
             m.pixels.clear();
             m.header.flag_b_size = 40000;
         });
     }},
    {"flag_a_cut_by_the_end_of_the_file", Error::inconsistent_mag, true,
     [] {
         // The palette is still complete, so the BMP is created before the absence of the flags is
         // noticed.
         return cut([](MagFile& m) {
             m.flag_a.clear();
             m.flag_b.clear();
             m.pixels.clear();
         });
     }},
    {"sections_beyond_32_bit_positions", Error::inconsistent_mag, true,
     [] {
         // The distance from flag_a to flag_b is still 0x10 = 16 bytes, ample for the 6 flag bits,
         // so the header passes the length checks and the failure comes when the sections are
         // read.
         return with_header([](MagHeader& h) {
             h.flag_b_offset = 0xFFFFFFF0;
             h.flag_a_offset = 0xFFFFFFE0;
             h.pixel_offset = 0xFFFFFFF8;
         });
     }},
};

class BrokenFiles : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenFiles, AreRefusedWithTheirReasonAndReleaseEverything) {
    const BrokenCase& c = GetParam();
    ScratchDir dir;
    const Bytes existing = {'o', 'l', 'd'};
    // Three bytes that no BMP could consist of, so the checks at the end can tell a kept
    // destination from a replaced one.
    test::write_file(dir.file("out.bmp"), existing);
    Platform platform;
    EXPECT_EQ(decode_file(dir, c.make().bytes(), &platform).error(), c.error);
    // The counts come from the platform object passed to the decode, and must be back at zero
    // whichever step failed.
    EXPECT_EQ(platform.open_files(), 0);
    EXPECT_EQ(platform.live_blocks(), 0);
    if (!c.creates_bmp) {
        EXPECT_EQ(test::read_file(dir.file("out.bmp")), existing) << "destination kept";
    } else {
        // Headers and the full colour table are the minimum; how many lines were written before
        // the failure is left open.
        EXPECT_GE(test::read_file(dir.file("out.bmp")).size(), 54u + 1024u);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenFiles, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

// Without this, a fault in small_mag itself could make cases of the table pass for the wrong
// reason.
TEST(BrokenFiles, TheUnbrokenFileOfTheTableDecodes) {
    ScratchDir dir;
    EXPECT_TRUE(decode_file(dir, small_mag().bytes()).ok());
}

struct NotMagCase {
    const char* name;
    Bytes bytes;
    Error error;
};

// Expects a size no larger than the file; resize would pad a longer one with zeros.
Bytes prefix_of_small_mag(std::size_t size) {
    Bytes b = small_mag().bytes();
    b.resize(size);
    return b;
}

class NotMagFiles : public ::testing::TestWithParam<NotMagCase> {};

// The same bytes go through decode_bmp with an existing and with a new destination, through
// read_mag_info and through CNV_TOBMP. The first three must give the same error, while the last
// reports failure as -1.
TEST_P(NotMagFiles, LeaveAnExistingDestinationAsItWasAndCreateNothing) {
    const NotMagCase& c = GetParam();
    ScratchDir dir;
    test::write_file(dir.file("in.mag"), c.bytes);
    const Bytes existing = {'B', 'M', 'o', 'l', 'd'};
    test::write_file(dir.file("kept.bmp"), existing);
    Platform platform;
    EXPECT_EQ(decode_bmp({dir.file("in.mag"), dir.file("kept.bmp")}, {&platform}).error(), c.error);
    EXPECT_EQ(test::read_file(dir.file("kept.bmp")), existing);
    EXPECT_EQ(decode_bmp({dir.file("in.mag"), dir.file("new.bmp")}).error(), c.error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("new.bmp")));
    // Covers the first decode, the one that was given this platform; for the second the absence of
    // new.bmp is the evidence.
    EXPECT_EQ(platform.calls(PlatformOp::create), 0u);
    EXPECT_EQ(platform.open_files(), 0);
    MagInfo info;
    EXPECT_EQ(read_mag_info(dir.file("in.mag"), info).error(), c.error);
    EXPECT_EQ(CNV_TOBMP(dir.file("in.mag").c_str(), dir.file("kept.bmp").c_str()), -1);
    EXPECT_EQ(test::read_file(dir.file("kept.bmp")), existing);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NotMagFiles,
    ::testing::Values(
        NotMagCase{"empty", {}, Error::not_a_mag},
        NotMagCase{"seven_bytes", Bytes{'M', 'A', 'K', 'I', '0', '2', ' '}, Error::not_a_mag},
        NotMagCase{"bmp", test::make_bmp(test::make_picture(4, 4, 8, [](int x, int) { return x; })),
                   Error::not_a_mag},
        NotMagCase{"magic_with_a_nul", Bytes{'M', 'A', 'K', 'I', '0', '2', ' ', 0, 0x1A, 0, 0},
                   Error::not_a_mag},
        NotMagCase{"lower_case_magic", Bytes{'m', 'A', 'K', 'I', '0', '2', ' ', ' '},
                   Error::not_a_mag},
        NotMagCase{"magic_only", Bytes{'M', 'A', 'K', 'I', '0', '2', ' ', ' '},
                   Error::no_comment_end},
        NotMagCase{"no_comment_end",
                   []() {
                       Bytes b = prefix_of_small_mag(30);
                       // 700 comment bytes from offset 30 on without a 0x1A, so the search has to
                       // continue past several blocks and stop at the end of the file.
                       b.resize(730, 'c');
                       return b;
                   }(),
                   Error::no_comment_end},
        NotMagCase{"comment_end_only_before_offset_30",
                   []() {
                       Bytes b = prefix_of_small_mag(40);
                       b[20] = 0x1A;
                       // Overwrites everything from offset 30, including a 0x1A that the prefix
                       // may contain, and leaves the one at offset 20, which lies in the user name
                       // and does not count.
                       for (std::size_t i = 30; i < b.size(); ++i) b[i] = 'c';
                       return b;
                   }(),
                   Error::no_comment_end},
        NotMagCase{"header_cut_short", prefix_of_small_mag(small_mag().header_pos() + 31),
                   Error::short_mag_header},
        NotMagCase{"header_missing", prefix_of_small_mag(small_mag().header_pos()),
                   Error::short_mag_header}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korumi

namespace korumi {
namespace {

// ---- a valid file cut short at every length, and every byte flipped in turn

TEST(Damage, EveryTruncationIsRefusedWithTheReasonOfWhereItStops) {
    ScratchDir dir;
    const MagFile mag = small_mag();
    const Bytes whole = mag.bytes();
    for (std::size_t size = 0; size < whole.size(); ++size) {
        Error want = Error::inconsistent_mag;  // every byte of this file's sections is needed
        // The limits are tested in file order and the first one not reached decides the error. The
        // 0x1A is the byte before header_pos, so a file of exactly header_pos bytes has its
        // comment end and fails for want of a header instead.
        if (size < magic_size) {
            want = Error::not_a_mag;
        } else if (size < mag.header_pos()) {
            want = Error::no_comment_end;
        } else if (size < mag.header_pos() + mag_header_size) {
            want = Error::short_mag_header;
        }
        Platform platform;
        EXPECT_EQ(decode_file(dir, Bytes(whole.begin(), whole.begin() + size), &platform).error(),
                  want)
            << "cut at " << size;
        EXPECT_EQ(platform.open_files(), 0);
        EXPECT_EQ(platform.live_blocks(), 0);
    }
}

TEST(Damage, EveryFlippedByteIsDecodedOrRefusedAndReleasesEverything) {
    ScratchDir dir;
    const Bytes whole = small_mag().bytes();
    for (std::size_t at = 0; at < whole.size(); ++at) {
        // Flips the lowest bit, the highest bit and then all eight. Each mask is non-zero, so the
        // byte does change, and the file keeps its length.
        for (std::uint8_t mask : {0x01, 0x80, 0xFF}) {
            Bytes damaged = whole;
            damaged[at] ^= mask;
            Platform platform;
            const Result r = decode_file(dir, damaged, &platform);
            EXPECT_EQ(platform.open_files(), 0) << at;
            EXPECT_EQ(platform.live_blocks(), 0) << at;
            // No particular result is expected: a changed pixel or palette byte still makes a
            // valid picture, while a changed magic is refused. The output is examined after a
            // success alone, because after a refusal out.bmp may be unfinished or left from an
            // earlier round.
            if (r.ok()) {
                const Bytes bmp = test::read_file(dir.file("out.bmp"));
                EXPECT_EQ(test::parse_bmp(bmp).file_size, bmp.size()) << at;
            }
        }
    }
}

}  // namespace
}  // namespace korumi
