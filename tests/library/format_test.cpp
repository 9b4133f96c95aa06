// The MAG records and the line geometry.
#include <gtest/gtest.h>

#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"

namespace korumi {
namespace {

// Checks the calculations behind a MAG file against literal results: line sizes, flag and
// copy-distance values, header bytes, the preamble text and temporary file names. The tests share
// nothing but the constant kana strings, so they can run in any order. The preamble tests also
// hold two functions against each other: build_header_text returns only the bytes, while
// compose_header_text reports what it cut or refused as well, and the two must write the same
// text.
struct GeometryCase {
    std::uint32_t width;
    unsigned bits;
    // Each value follows from the one before: the row's bits rounded up to bytes, that rounded up
    // to a multiple of 4, then half of it, then half again. 641 pixels at 4 bits are 2,564 bits,
    // so 321, 324, 162 and 81.
    std::uint32_t row_bytes, stride, unit_width, flag_width;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, FollowsTheRowRoundedToFourBytes) {
    const GeometryCase c = GetParam();
    const LineGeometry g = LineGeometry::from_width(c.width, c.bits);
    EXPECT_EQ(g.row_bytes, c.row_bytes);
    EXPECT_EQ(g.stride, c.stride);
    EXPECT_EQ(g.unit_width, c.unit_width);
    EXPECT_EQ(g.flag_width, c.flag_width);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, Geometry,
    ::testing::Values(GeometryCase{5, 4, 3, 4, 2, 1}, GeometryCase{6, 4, 3, 4, 2, 1},
                      GeometryCase{6, 8, 6, 8, 4, 2}, GeometryCase{1, 8, 1, 4, 2, 1},
                      GeometryCase{1, 4, 1, 4, 2, 1}, GeometryCase{640, 4, 320, 320, 160, 80},
                      GeometryCase{641, 4, 321, 324, 162, 81},
                      GeometryCase{641, 8, 641, 644, 322, 161},
                      GeometryCase{181, 8, 181, 184, 92, 46}),
    [](const auto& info) {
        // gtest needs a unique name for each case, made of letters, digits and underscores. Widths
        // 1, 6 and 641 appear at both depths, so the depth has to be part of the name.
        return "width" + std::to_string(info.param.width) + "_" + std::to_string(info.param.bits) +
               "bit";
    });

TEST(FlagA, SizeIsBitsRoundedToAnEvenByteCount) {
    // One bit per flag byte: 17 flag bytes need 3 bytes, made even as 4, and 25 need 4 already.
    // The last row gives 65,534, the highest even number that fits in 16 bits.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0}, {1, 2}, {8, 2}, {16, 2}, {17, 4}, {24, 4}, {25, 4}, {64000, 8000}, {524272, 65534}};
    for (auto [flag_bytes, size] : cases)
        EXPECT_EQ(flag_a_size_for(flag_bytes), size) << flag_bytes;
}

TEST(Palette, NonZeroLevelsGetTheirLowFourBitsSet) {
    // The high four bits stay, so 0x80 becomes 0x8F and 0x01 becomes 0x0F. Zero is the exception
    // and must stay 0x00.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {
        {0x00, 0x00}, {0x01, 0x0F}, {0x80, 0x8F}, {0xF0, 0xFF}, {0x0F, 0x0F}, {0xFF, 0xFF}};
    for (auto [level, written] : cases) EXPECT_EQ(level_fill(level), written) << int(level);
}

TEST(BackDistance, CountsLinesOfUnitsPlusUnitsLeft) {
    const BackDistances d = back_distance(8);  // 4 units per line
    // Values 1 to 3 go 1, 2 and 4 units left; the later ones go up 1, 2, 4, 8 or 16 lines, plus at
    // most 2 units. Value 10 is 4 lines and 1 unit: 4 * 4 + 1 = 17. Values 3 and 4 agree only
    // because a line is 4 units long here.
    const std::uint32_t expected[16] = {0, 1, 2, 4, 4, 5, 8, 9, 10, 16, 17, 18, 32, 33, 34, 64};
    for (int v = 0; v < 16; ++v) EXPECT_EQ(d[v], expected[v]) << v;
}

TEST(MagHeader, BytesAreLittleEndianAtTheirOffsets) {
    MagHeader h;
    h.screen_mode = screen_mode_256;
    // The bytes within each number differ, so a swapped order shows: 0x0102 must give 0x02 at byte
    // 4 and 0x01 at byte 5.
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
    // Comparing the bytes again covers the fields left at their defaults too, which the checks
    // above do not look at.
    const MagHeader back = MagHeader::from_bytes(b.data());
    EXPECT_EQ(back.to_bytes(), b);
}

TEST(MagHeader, SizesAreComputedInSixteenBits) {
    MagHeader h;
    h.x_start = 8;
    // The end position is inclusive: 647 - 8 + 1 = 640.
    h.x_end = 647;
    h.y_start = 5;
    h.y_end = 4;  // wraps
    EXPECT_EQ(h.width(), 640);
    // In sixteen bits 4 - 5 is 0xFFFF, and the 1 added for the inclusive end brings it to 0.
    EXPECT_EQ(h.height(), 0);
}

TEST(HeaderText, PadsAndCutsTheFixedFields) {
    // The comment starts at byte 32 whatever the fields hold: 8 bytes of signature, 4 of machine
    // code, a blank, 17 of user name and two blanks.
    EXPECT_EQ(build_header_text({"PC98", "ABC", "memo"}),
              std::string("MAKI02  PC98 ABC                memo"));
    EXPECT_EQ(build_header_text({"X", "", ""}), std::string("MAKI02  X                       "));
    EXPECT_EQ(build_header_text({"LONGER", "A NAME OF MORE THAN 18", "m"}),
              std::string("MAKI02  LONG A NAME OF MORE TH  m"));
    EXPECT_EQ(build_header_text({"PC98", "ABC", ""}).size(), 32u);
}

// CP932 of the kana used below: two bytes each.
const std::string a_kana = "\x82\xA0";  // あ
const std::string i_kana = "\x82\xA2";  // い

TEST(Cp932Chars, LeadBytesAndWholePrefixes) {
    EXPECT_FALSE(cp932_is_lead(0x80));
    EXPECT_TRUE(cp932_is_lead(0x81));
    EXPECT_TRUE(cp932_is_lead(0x9F));
    EXPECT_FALSE(cp932_is_lead(0xA0));
    EXPECT_FALSE(cp932_is_lead(0xDF));  // half-width katakana: one byte
    EXPECT_TRUE(cp932_is_lead(0xE0));
    EXPECT_TRUE(cp932_is_lead(0xFC));
    EXPECT_FALSE(cp932_is_lead(0xFD));
    EXPECT_EQ(cp932_char_size(""), 0u);
    EXPECT_EQ(cp932_char_size(a_kana), 2u);
    EXPECT_EQ(cp932_char_size("\x82"), 1u);  // a lead byte at the end stands alone
    // The limit counts bytes: the first kana ends at byte 3 and the second would end at 5, so a
    // limit of 4 keeps 3 bytes.
    EXPECT_EQ(cp932_whole_prefix("a" + a_kana + i_kana, 4), "a" + a_kana);
    EXPECT_EQ(cp932_whole_prefix("a" + a_kana + i_kana, 5), "a" + a_kana + i_kana);
    EXPECT_EQ(cp932_whole_prefix(a_kana, 1), "");
    EXPECT_EQ(cp932_whole_prefix("abc", 0), "");
    EXPECT_EQ(cp932_whole_prefix("abc", 9), "abc");
}

// The preamble of texts that need a cut: the cut lies between two characters, the user
// name holds at most 17 bytes, and every field ends where readers look for it.
TEST(HeaderText, CutsAtWholeCharacters) {
    // Twenty bytes, more than the user field holds: eight kana fill 16 bytes and the 17th is
    // padding. After "A" eight still fit exactly; after "AB" only seven do, as the eighth would
    // end at byte 18.
    const std::string kana10 = [] {
        std::string s;
        for (int k = 0; k < 10; ++k) s += a_kana;
        return s;
    }();
    const struct {
        const char* name;
        std::string machine, user;
        std::string machine_kept, user_kept;  // as written, without the padding
        // Set only when bytes were dropped: the default name put in for an empty user name is not
        // a cut.
        bool machine_cut, user_cut;
    } cases[] = {
        {"fits", "PC98", "TARO", "PC98", "TARO", false, false},
        {"machine 4 exactly", "a" + a_kana + "b", "X", "a" + a_kana + "b", "X", false, false},
        {"machine inside a kana", "a" + a_kana + i_kana, "X", "a" + a_kana, "X", true, false},
        {"machine kana at byte 4", "abc" + a_kana, "X", "abc", "X", true, false},
        {"machine of 5 letters", "PC980", "X", "PC98", "X", true, false},
        {"user 17 exactly", "", "ABCDEFGHIJKLMNOPQ", "", "ABCDEFGHIJKLMNOPQ", false, false},
        {"user 18", "", "ABCDEFGHIJKLMNOPQR", "", "ABCDEFGHIJKLMNOPQ", false, true},
        {"user of 10 kana", "", kana10, "", kana10.substr(0, 16), false, true},
        {"user 17 with kana", "", "A" + kana10, "", "A" + kana10.substr(0, 16), false, true},
        {"user kana across byte 17", "", "AB" + kana10, "", "AB" + kana10.substr(0, 14), false,
         true},
        {"user 8 kana, 16 bytes", "", kana10.substr(0, 16), "", kana10.substr(0, 16), false, false},
        {"empty user", "", "", "", std::string(default_user_name), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ComposedHeaderText composed = compose_header_text({c.machine, c.user, "memo"});
        // A refused text comes back empty, and substr throws when it starts past the end, so the
        // refusal and the size are asserted before the text is sliced.
        ASSERT_EQ(composed.refused, PreambleField::none);
        EXPECT_EQ(composed.machine_code, c.machine_kept);
        EXPECT_EQ(composed.user_name, c.user_kept);
        EXPECT_EQ(composed.machine_code_cut, c.machine_cut);
        EXPECT_EQ(composed.user_name_cut, c.user_cut);
        const std::string& t = composed.text;
        ASSERT_EQ(t.size(), 32u + 4u);
        EXPECT_EQ(t.substr(0, 8), "MAKI02  ");
        // A new row must keep at most 4 bytes here and 17 in the user name: the subtraction is
        // unsigned and would wrap to a huge padding.
        EXPECT_EQ(t.substr(8, 4), c.machine_kept + std::string(4 - c.machine_kept.size(), ' '));
        EXPECT_EQ(t[12], ' ');
        // Readers take the user name from bytes 12 to 29 and the comment from 30.
        EXPECT_EQ(t.substr(13, 17), c.user_kept + std::string(17 - c.user_kept.size(), ' '));
        EXPECT_EQ(t.substr(comment_offset), "  memo");
        // The composed user name is passed, not the given one, because build_header_text leaves an
        // empty name blank where compose_header_text has put the default. The machine code goes in
        // uncut, since both make the same cut.
        EXPECT_EQ(t, build_header_text({c.machine, composed.user_name, "memo"}));
    }
    // Cut or not, build_header_text and compose_header_text write the same bytes.
    EXPECT_EQ(build_header_text({"a" + a_kana + i_kana, kana10, "m"}),
              "MAKI02  a" + a_kana + "  " + kana10.substr(0, 16) + "   m");
    // The Qt plugin's form: an empty user name stays blank.
    const ComposedHeaderText blank = compose_header_text({"PC98", "", "m"}, "");
    EXPECT_EQ(blank.text, build_header_text({"PC98", "", "m"}));
    EXPECT_EQ(blank.user_name, "");
    EXPECT_FALSE(blank.user_name_cut);
}

// Texts that need no cut give the bytes this system has always written: the fields
// padded, the user name from byte 13 to 30, a blank at 31, the comment from 32.
TEST(HeaderText, TextsThatFitKeepTheirBytes) {
    EXPECT_EQ(build_header_text({"PC98", "ABCDEFGHIJKLMNOPQ", "memo"}),
              std::string("MAKI02  PC98 ABCDEFGHIJKLMNOPQ  memo"));
    // Padding counts bytes, not characters: the two characters take 4, so 13 + 4 + 14 + 1 gives
    // 32.
    EXPECT_EQ(build_header_text({"X68k", "\x91\xBE\x98\x59", ""}),  // 太郎
              std::string("MAKI02  X68k \x91\xBE\x98\x59") + std::string(14, ' ') + " ");
}

TEST(HeaderText, ComposedAsTheToolAndThePageWriteIt) {
    EXPECT_EQ(compose_header_text({"PC98", "", "memo"}).text,
              build_header_text({"PC98", default_user_name, "memo"}));
    EXPECT_EQ(compose_header_text({"PC98", "TARO", "memo"}).text,
              build_header_text({"PC98", "TARO", "memo"}));

    using Field = ComposedHeaderText::Field;
    // A 0x1A in any field refuses the whole text. The comment's literal is split after \x1A
    // because the "af" of "after" would otherwise be read as more hex digits of the escape.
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
        // also where the text would be cut off (above, the user name's 18th byte): the
        // text is refused as it was given
        {{"PC98\x1A", "TARO", "memo"}, Field::machine_code},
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

TEST(TempFilePath, JoinsTheDirectoryInTheHostsSyntax) {
    // In DOS syntax "C:" takes no separator, since adding one would turn the drive's current
    // directory into its root. In POSIX syntax "a:" is an ordinary directory name and gets its
    // slash. An empty directory leaves the bare file name in both.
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
    // A directory far longer than usual path buffers must come through whole: 1,000 characters
    // plus 12.
    const std::string long_dir(1000, 'd');
    EXPECT_EQ(temp_file_path(long_dir, "krmimap.tmp", PathSyntax::posix),
              long_dir + "/krmimap.tmp");
}

}  // namespace
}  // namespace korumi
