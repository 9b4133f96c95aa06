// The library's reasons under a Japanese locale (the one the build generates, LOCPATH) with
// the build's catalogue (KORUMI_LOCALEDIR, set before the first message is looked up), and in
// English again under the C locale: the stable texts (error_text, Result::text) stay English, the
// messages follow the locale, and the particulars land where each translation puts its
// placeholders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <string>

#include "index_scan.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_limits.hpp"
#include "korumi/picture.hpp"

namespace {

using namespace korumi;

// A 2 x 1 picture of 16 colours whose second pixel has the index 200.
Result index_failure() {
    Picture p;
    p.width = 2;
    p.height = 1;
    p.bits = 4;
    p.colours = 16;
    p.stride = 2;
    p.pixels = {0, 200};
    return check_indices(p);
}

struct Case {
    const char* what;
    std::function<std::string()> message;
    const char* english;
    const char* japanese;
};

const Case cases[] = {
    {"a rule's message", [] { return Result(Error::not_a_bmp).message(); }, "not a BMP file",
     "BMPファイルではありません"},
    {"a rule with the system's reason",
     [] { return Result(Error::cannot_open_source, 0).message(); }, "cannot open the source file",
     "変換元のファイルを開けません"},
    {"a damaged file", [] { return Result(Error::inconsistent_mag).message(); },
     "damaged MAG file (sections do not agree)",
     "MAGファイルが壊れています（各部の内容が一致しません）"},
    {"particulars in another order", [] { return index_failure().message(); },
     "index 200 at x 1, y 0 is not in the 16-colour palette",
     "x 1、y 0 のインデックス 200 は 16 色のパレットにありません"},
    {"a side beyond the format", [] { return encoder_size_refusal(70000, 10, 8); },
     "70,000 x 10 is more than a MAG file holds: at most 65,535 pixels a side; try a smaller "
     "picture",
     "70,000 x 10 はMAGファイルに収まりません（一辺は最大 65,535 ピクセル）。もっと小さい画像を"
     "お試しください"},
    {"a width beyond the encoder, fewer colours helping",
     [] { return encoder_size_refusal(4000, 10, 8); },
     "4,000 x 10 at 256 colours is more than this format's encoder takes: at most 3,852 pixels "
     "wide at 256 colours; try 16 colours or a smaller picture",
     "256色の 4,000 x 10 はこの形式のエンコーダーが扱える大きさを超えています（256色では幅は最大 "
     "3,852 ピクセル）。16色にするか、もっと小さい画像をお試しください"},
    {"a field holding the comment's end", [] { return comment_end_refusal("--memo"); },
     "--memo: the text contains the byte 0x1A, which would end the comment",
     "--memo: テキストに、コメントを終わらせてしまうバイト0x1Aが含まれています"},
};

class Translation : public ::testing::Test {
protected:
    // LANGUAGE (and LC_ALL) of the environment would choose the language instead.
    void SetUp() override {
        ::setenv("LOCPATH", KORUMI_TEST_LOCPATH, 1);
        ::setenv("KORUMI_LOCALEDIR", KORUMI_TEST_LOCALEDIR, 1);
        ::unsetenv("LANGUAGE");
        ::unsetenv("LC_ALL");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(Translation, MessagesFollowTheLocale) {
    ASSERT_NE(std::setlocale(LC_ALL, "ja_JP.UTF-8"), nullptr)
        << "the Japanese locale is missing (LOCPATH)";
    for (const Case& c : cases) EXPECT_EQ(c.message(), c.japanese) << c.what;
    std::setlocale(LC_ALL, "C");
    for (const Case& c : cases) EXPECT_EQ(c.message(), c.english) << c.what;
}

TEST_F(Translation, StableTextsStayEnglish) {
    ASSERT_NE(std::setlocale(LC_ALL, "ja_JP.UTF-8"), nullptr);
    EXPECT_STREQ(error_text(Error::not_a_mag), "not a MAG file");
    EXPECT_STREQ(Result(Error::not_a_mag).text(), "not a MAG file");
    EXPECT_EQ(comment_end_in_field, "the text contains the byte 0x1A, which would end the comment");
}

}  // namespace
