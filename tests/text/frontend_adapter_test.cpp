// The desktop converter's CP932 texts: QString to and from CP932 and the byte limits of the
// header fields.
#include <gtest/gtest.h>

#include "cp932_text.hpp"

namespace wkaprone {
namespace {

TEST(FrontendCp932, FromUnicode) {
    EXPECT_EQ(Cp932_FromUnicode(QString::fromUtf8("A\xE3\x81\x82")), std::string("A\x82\xA0"));
    EXPECT_EQ(Cp932_FromUnicode(QString::fromUtf8("a\xF0\x9F\x98\x80")), std::nullopt);
    // The emoji is a surrogate pair, two QChars in the QString, yet it must give a single '?'.
    EXPECT_EQ(Cp932_FromUnicodeLossy(QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                       "b")),
              "a?b");
    EXPECT_EQ(Utf8_ToCp932("\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xB3"), "\x83\x81\x83\x43\x83\x93");
    // U+00E9 is valid UTF-8 without a CP932 form and the lone 0x80 is not UTF-8; each becomes one
    // '?'.
    EXPECT_EQ(Utf8_ToCp932("a\xC3\xA9\x80"), "a??");
}

TEST(FrontendCp932, ToUnicode) {
    EXPECT_EQ(Cp932_ToUnicode("A\x82\xA0\xB1"), QString::fromUtf8("A\xE3\x81\x82\xEF\xBD\xB1"));
    // 0x81 takes the 0x20 along, so three bad bytes give two U+FFFD and no space.
    EXPECT_EQ(Cp932_ToUnicode("a\x80\x81\x20"), QString::fromUtf8("a\xEF\xBF\xBD\xEF\xBF\xBD"));
    // QString's == treats null and empty as equal, so either result passes.
    EXPECT_EQ(Cp932_ToUnicode(""), QString());
}

TEST(FrontendCp932, FitsCountsCp932Bytes) {
    const QString kana = QString::fromUtf8("\xE3\x81\x82\xE3\x81\x84");  // two characters
    EXPECT_TRUE(Cp932_Fits(kana, 4));
    EXPECT_FALSE(Cp932_Fits(kana, 3));
    // -1 lifts the byte limit only; text that CP932 cannot hold still fails, as the next check
    // shows.
    EXPECT_TRUE(Cp932_Fits(kana, -1));
    EXPECT_FALSE(Cp932_Fits(QString::fromUtf8("\xF0\x9F\x98\x80"), -1));
    EXPECT_FALSE(Cp932_Fits(QString::fromUtf8("\xF0\x9F\x98\x80"), 100));
}

TEST(FrontendCp932, Helpers) {
    EXPECT_TRUE(Cp932_IsLead(0x82));
    EXPECT_FALSE(Cp932_IsLead(0xA0));
    EXPECT_TRUE(Utf8_IsValid("\xE3\x81\x82"));
    EXPECT_FALSE(Utf8_IsValid("\x82\xA0"));
    // Raising the trail byte 0x61 to 0x41 would turn the katakana into another character.
    EXPECT_EQ(Cp932_UpperAscii("main\x83\x61"), "MAIN\x83\x61");
}

}  // namespace
}  // namespace wkaprone
