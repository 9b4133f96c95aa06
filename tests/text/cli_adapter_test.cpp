// The tool's CP932 texts: the locale's text to CP932 with the reason when it cannot be,
// CP932 for display in the locale's encoding, and CP932 as UTF-8 for JSON.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "locale_cp932.hpp"

namespace korumi::cli {
namespace {

// The C library's locale for one test.
class Locale {
public:
    explicit Locale(const char* name) : saved_(std::setlocale(LC_ALL, nullptr)) {
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~Locale() { std::setlocale(LC_ALL, saved_.c_str()); }
    bool set() const { return set_; }

private:
    std::string saved_;
    bool set_ = false;
};

TEST(CliCp932, FromAUtf8Locale) {
    const Locale locale("C.UTF-8");
    ASSERT_TRUE(locale.set());
    const text::Cp932Text kana = text::locale_to_cp932("A\xE3\x81\x82");
    EXPECT_EQ(kana.bytes, std::string("A\x82\xA0"));
    EXPECT_EQ(kana.problem, "");
    const text::Cp932Text emoji = text::locale_to_cp932("\xF0\x9F\x98\x80");
    EXPECT_EQ(emoji.bytes, std::nullopt);
    EXPECT_EQ(emoji.problem, "has characters that CP932 cannot hold");
    const text::Cp932Text invalid = text::locale_to_cp932("\xFF");
    EXPECT_EQ(invalid.bytes, std::nullopt);
    EXPECT_EQ(invalid.problem, "not valid text in the locale's encoding (UTF-8)");
}

TEST(CliCp932, FromTheCLocale) {
    const Locale locale("C");
    ASSERT_TRUE(locale.set());
    EXPECT_EQ(text::locale_to_cp932("KAPRONE").bytes, std::string("KAPRONE"));
    const text::Cp932Text kana = text::locale_to_cp932("\xE3\x81\x82");
    EXPECT_EQ(kana.bytes, std::nullopt);
    EXPECT_EQ(kana.problem, "not valid text in the locale's encoding (ANSI_X3.4-1968)");
}

TEST(CliCp932, ShownInAUtf8Locale) {
    const Locale locale("C.UTF-8");
    ASSERT_TRUE(locale.set());
    // What is no CP932 becomes '?', a lead byte with the byte after it.
    EXPECT_EQ(text::cp932_to_locale("A\x82\xA0\xB1"), "A\xE3\x81\x82\xEF\xBD\xB1");
    EXPECT_EQ(text::cp932_to_locale("\x80"
                                    "b\x81\x20"
                                    "c\x82"),
              "?b?c?");
}

TEST(CliCp932, ShownInTheCLocale) {
    const Locale locale("C");
    ASSERT_TRUE(locale.set());
    // One '?' for each character ASCII cannot show, of one byte or two.
    EXPECT_EQ(text::cp932_to_locale("A\x82\xA0\xB1z\x80"), "A??z?");
    EXPECT_EQ(text::cp932_to_locale("\\~"), "\\~");
}

TEST(CliCp932, AsUtf8) {
    const Locale locale("C");  // whatever the locale
    ASSERT_TRUE(locale.set());
    EXPECT_EQ(text::cp932_to_utf8("A\x82\xA0\x80"), "A\xE3\x81\x82\xEF\xBF\xBD");
    EXPECT_EQ(text::cp932_to_utf8("\x82"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace korumi::cli
