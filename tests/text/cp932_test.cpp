// The CP932 conversions as the tool and the desktop converter use them, with the converter
// this build chose.
#include "cp932.hpp"

#include <gtest/gtest.h>

namespace korumi::text {
namespace {

TEST(Cp932, LeadBytes) {
    for (unsigned b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(cp932_is_lead(static_cast<unsigned char>(b)), lead) << b;
    }
}

TEST(Cp932, CharacterSize) {
    EXPECT_EQ(cp932_char_size(""), 0u);
    EXPECT_EQ(cp932_char_size("A\x82"), 1u);
    EXPECT_EQ(cp932_char_size("\x82\xA0"), 2u);
    EXPECT_EQ(cp932_char_size("\x82"), 1u);      // a lead byte at the end
    EXPECT_EQ(cp932_char_size("\xB1\x82"), 1u);  // half-width katakana
}

TEST(Cp932, UpperAsciiKeepsTrailBytes) {
    // 0x83 0x61 is a katakana whose trail byte is an 'a'.
    EXPECT_EQ(cp932_upper_ascii("ab\x83\x61z\x82"), "AB\x83\x61Z\x82");
    EXPECT_EQ(cp932_upper_ascii("[Main]"), "[MAIN]");
}

TEST(Cp932, Utf8Validity) {
    EXPECT_TRUE(utf8_is_valid(""));
    EXPECT_TRUE(utf8_is_valid("a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80"));
    EXPECT_FALSE(utf8_is_valid("\xC0\x80"));          // overlong
    EXPECT_FALSE(utf8_is_valid("\xE0\x80\xAF"));      // overlong
    EXPECT_FALSE(utf8_is_valid("\xED\xA0\x80"));      // a surrogate
    EXPECT_FALSE(utf8_is_valid("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(utf8_is_valid("\xE3\x81"));          // cut short
    EXPECT_FALSE(utf8_is_valid("\x82\xA0"));          // CP932
}

TEST(Cp932, BothWays) {
    const std::string_view utf8 = "A\xE3\x81\x82\xEF\xBD\xB1\xE6\xBC\xA2";  // Aあｱ漢
    const std::string_view cp932 = "A\x82\xA0\xB1\x8A\xBF";
    EXPECT_EQ(cp932_from_utf8(utf8), std::string(cp932));
    EXPECT_EQ(utf8_from_cp932(cp932), std::string(utf8));
    EXPECT_EQ(cp932_from_utf8_lossy(utf8), cp932);
    EXPECT_EQ(utf8_from_cp932_lossy(cp932), utf8);
}

TEST(Cp932, WhatHasNoCp932Form) {
    const std::string_view utf8 =
        "a\xF0\x9F\x98\x80"
        "b\xC3\xA9"
        "c";  // a😀béc
    EXPECT_EQ(cp932_from_utf8(utf8), std::nullopt);
    EXPECT_EQ(cp932_from_utf8_lossy(utf8), "a?b?c");
    EXPECT_EQ(cp932_from_utf8_lossy(utf8, "<>"), "a<>b<>c");
}

TEST(Cp932, InvalidUtf8IsReplacedByWhatItsFirstByteAnnounces) {
    EXPECT_EQ(cp932_from_utf8("a\x80"
                              "b"),
              std::nullopt);
    EXPECT_EQ(cp932_from_utf8_lossy("a\x80"
                                    "b"),
              "a?b");
    EXPECT_EQ(cp932_from_utf8_lossy("a\xE3"
                                    "bcd"),
              "a?d");  // 0xE3 announces three bytes
    EXPECT_EQ(cp932_from_utf8_lossy("a\xE3"
                                    "b"),
              "a?");
}

TEST(Cp932, InvalidCp932IsReplacedCharacterByCharacter) {
    // 0x80 is no character; a lead byte takes the byte after it along, valid or not.
    EXPECT_EQ(utf8_from_cp932("a\x80"), std::nullopt);
    EXPECT_EQ(utf8_from_cp932_lossy("a\x80"
                                    "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8_from_cp932_lossy("a\x81\x20"
                                    "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(utf8_from_cp932_lossy("a\x82"), "a\xEF\xBF\xBD");
    EXPECT_EQ(utf8_from_cp932_lossy("\x80\x82\xA0", "?"), "?\xE3\x81\x82");
}

TEST(Cp932, FitsCountsCp932Bytes) {
    const std::string_view utf8 =
        "\xE3\x81\x82\xE3\x81\x84"
        "a";  // あいa: 5 bytes
    EXPECT_TRUE(cp932_fits(utf8, 5));
    EXPECT_FALSE(cp932_fits(utf8, 4));
    EXPECT_TRUE(cp932_fits("", 0));
    EXPECT_FALSE(cp932_fits("\xF0\x9F\x98\x80", 100));
}

}  // namespace
}  // namespace korumi::text
