// The settings reader over small ini files, in CP932 and in UTF-8.
#include "settings.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "cp932_text.hpp"

namespace wkaprone {
namespace {

// How Ini_Write stores a case's text: converted to CP932, as it stands, or as it stands behind a
// byte order mark.
enum class Encoding { cp932, utf8, utf8_bom };

// Writes the text under the program's own ini name in dir and returns the path. The local QFile
// flushes and closes as it goes out of scope, so callers read a whole file. A failed open is only
// an EXPECT because ASSERT_TRUE needs a function returning void.
QString Ini_Write(const QTemporaryDir& dir, const std::string& utf8, Encoding encoding) {
    std::string bytes = utf8;
    if (encoding == Encoding::cp932) bytes = Utf8_ToCp932(utf8);
    if (encoding == Encoding::utf8_bom) bytes = "\xEF\xBB\xBF" + utf8;
    const QString path = dir.filePath(QString::fromLatin1(kIniFileName));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path;
}

// The content and its encoding are the input; the fields after them are the expected settings,
// with texts in UTF-8.
struct SettingsCase {
    const char* name;
    // Empty content means that no file is written at all, so a file of zero bytes cannot be
    // expressed as a case here.
    std::string content;  // UTF-8; nullptr-like empty name of file when "missing"
    Encoding encoding;
    int run_confirm;
    bool low_speed;
    const char* machine;
    const char* user;
    const char* memo;
    int image_display;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of a dump of
// the struct's bytes.
void PrintTo(const SettingsCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsReadTest : public testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsReadTest, ReadsEveryKeyWithItsDefault) {
    const SettingsCase& c = GetParam();
    QTemporaryDir dir;
    const QString path =
        c.content.empty() ? dir.filePath("missing.ini") : Ini_Write(dir, c.content, c.encoding);
    const Settings settings = Settings_Read(path);
    EXPECT_EQ(settings.RunConfirm, c.run_confirm);
    EXPECT_EQ(settings.LowSpeed, c.low_speed);
    // The settings hold CP932 bytes, whatever the file's encoding was. Both sides become QString,
    // so the cases share one form of expected text.
    EXPECT_EQ(Cp932_ToUnicode(settings.MachineName), QString::fromUtf8(c.machine));
    EXPECT_EQ(Cp932_ToUnicode(settings.UserName), QString::fromUtf8(c.user));
    EXPECT_EQ(Cp932_ToUnicode(settings.MemoText), QString::fromUtf8(c.memo));
    // After reading, the memo in use starts equal to the initial memo.
    EXPECT_EQ(settings.MemoInitial, settings.MemoText);
    EXPECT_EQ(settings.ImageDisplay, c.image_display);
}

// Each of the six keys gets a value other than its default in missing_file, so a key that is not
// read shows up as a failure.
const std::string kFull =
    "[メイン]\r\n実行確認=1\r\n[コンバート]\r\n処理速度=1\r\n"
    "[ヘッダ]\r\nマシン名=PC98\r\nユーザー名=山田\r\nメモ初期値=初期メモ\r\n"
    "[検索]\r\n画像表示=1\r\n";

// Numbers are rounded: 1.4 gives 1 and turns low speed on, 0.6 gives 1, while a speed of 2 leaves
// it off. Text that is no number gives 0, and an empty user name falls back to KAPRONE. A repeated
// section is not merged with the first, so its user name B is not seen. The cuts count CP932
// bytes: "Aアイ" has 1+2+2 = 5, and a limit of 4 would split イ, so 3 bytes remain; the user name of
// 1+18 bytes keeps 1+16 = 17.
INSTANTIATE_TEST_SUITE_P(
    IniFiles, SettingsReadTest,
    testing::Values(
        SettingsCase{"missing_file", "", Encoding::cp932, 0, false, "", "KAPRONE", "", 0},
        SettingsCase{"all_keys_cp932", kFull, Encoding::cp932, 1, true, "PC98", "山田", "初期メモ",
                     1},
        SettingsCase{"all_keys_utf8", kFull, Encoding::utf8, 1, true, "PC98", "山田", "初期メモ",
                     1},
        SettingsCase{"all_keys_utf8_bom_lf",
                     "[メイン]\n実行確認=1\n[コンバート]\n処理速度=1\n[ヘッダ]\nマシン名=PC98\n"
                     "ユーザー名=山田\nメモ初期値=初期メモ\n[検索]\n画像表示=1",
                     Encoding::utf8_bom, 1, true, "PC98", "山田", "初期メモ", 1},
        SettingsCase{"lone_cr_ends_lines", "[ヘッダ]\rマシン名=X68K\rユーザー名=ME\r",
                     Encoding::cp932, 0, false, "X68K", "ME", "", 0},
        SettingsCase{"header_with_leading_blank", " [ヘッダ]\r\nユーザー名=ABC\r\n",
                     Encoding::cp932, 0, false, "", "KAPRONE", "", 0},
        SettingsCase{"anything_after_bracket", "[ヘッダ] ; header\r\nユーザー名=ABC\r\n",
                     Encoding::cp932, 0, false, "", "ABC", "", 0},
        SettingsCase{"speed_with_comment", "[コンバート]\r\n処理速度=1 ;低速\r\n", Encoding::cp932,
                     0, true, "", "KAPRONE", "", 0},
        SettingsCase{"speed_other_than_one", "[コンバート]\r\n処理速度=2\r\n", Encoding::utf8, 0,
                     false, "", "KAPRONE", "", 0},
        SettingsCase{"speed_rounds", "[コンバート]\r\n処理速度=1.4\r\n[メイン]\r\n実行確認=0.6\r\n",
                     Encoding::cp932, 1, true, "", "KAPRONE", "", 0},
        SettingsCase{"not_a_number", "[メイン]\r\n実行確認=yes\r\n[検索]\r\n画像表示=\r\n",
                     Encoding::cp932, 0, false, "", "KAPRONE", "", 0},
        SettingsCase{"empty_user_name", "[ヘッダ]\r\nユーザー名=\r\nマシン名=\t PC \t\r\n",
                     Encoding::cp932, 0, false, "PC", "KAPRONE", "", 0},
        SettingsCase{"first_key_wins", "[ヘッダ]\r\nユーザー名=ONE\r\nユーザー名=TWO\r\n",
                     Encoding::cp932, 0, false, "", "ONE", "", 0},
        SettingsCase{"first_section_wins",
                     "[ヘッダ]\r\nマシン名=A\r\n[ヘッダ]\r\nマシン名=B\r\nユーザー名=B\r\n",
                     Encoding::cp932, 0, false, "A", "KAPRONE", "", 0},
        SettingsCase{"value_keeps_equals_drops_comment",
                     "[ヘッダ]\r\n; comment line\r\nno equals here\r\nメモ初期値 = a=b ;c=d\r\n",
                     Encoding::utf8, 0, false, "", "KAPRONE", "a=b", 0},
        SettingsCase{"section_ends_at_bracket", "[ヘッダ]\r\n[other]\r\nユーザー名=X\r\n",
                     Encoding::cp932, 0, false, "", "KAPRONE", "", 0},
        // Names longer than their header fields are cut to what the dialog's boxes hold
        // (4 and 17 bytes), between two characters; the memo has no limit.
        SettingsCase{"long_names_cut_to_their_fields",
                     "[ヘッダ]\r\nマシン名=PC-9801VM\r\nユーザー名=ABCDEFGHIJKLMNOPQRSTU\r\n"
                     "メモ初期値=0123456789012345678901234567890123456789\r\n",
                     Encoding::cp932, 0, false, "PC-9", "ABCDEFGHIJKLMNOPQ",
                     "0123456789012345678901234567890123456789", 0},
        SettingsCase{"long_names_cut_at_whole_characters",
                     "[ヘッダ]\r\nマシン名=Aアイ\r\nユーザー名=A一二三四五六七八九\r\n",
                     Encoding::utf8, 0, false, "Aア", "A一二三四五六七八", "", 0}));

// An empty expected text stands for a key or section that is not found as well as for an empty
// value.
struct GetCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* expected;
};

void PrintTo(const GetCase& c, std::ostream* os) {
    *os << c.name;
}

class IniGetTest : public testing::TestWithParam<GetCase> {};

TEST_P(IniGetTest, FindsTheValue) {
    const GetCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = Ini_Write(dir, c.content, Encoding::cp932);
    // The file is written in CP932 and names are matched in that encoding, so section and key are
    // converted before the call.
    EXPECT_EQ(Cp932_ToUnicode(Ini_Get(path, Utf8_ToCp932(c.section), Utf8_ToCp932(c.key))),
              QString::fromUtf8(c.expected));
}

// ASCII letters match in either case. The ヂ line stands first on purpose: folding byte by byte
// would make it equal to ア and return "wrong". In blank_key_line the empty line is already an
// entry with an empty key, so it wins over "=5" and the result is empty.
INSTANTIATE_TEST_SUITE_P(
    Matching, IniGetTest,
    testing::Values(GetCase{"section_case", "[main]\r\nKey=1\r\n", "MAIN", "key", "1"},
                    GetCase{"key_case", "[Main]\r\nkEy=2\r\n", "mAIN", "KEY", "2"},
                    GetCase{"mixed_japanese_ascii", "[ヘッダex]\r\nNameメモ=3\r\n", "ヘッダEX",
                            "nameメモ", "3"},
                    // ア is 83 41 and ヂ is 83 61: the trail bytes differ only in ASCII case.
                    GetCase{"trail_bytes_not_folded", "[s]\r\nヂ=wrong\r\nア=right\r\n", "s", "ア",
                            "right"},
                    GetCase{"missing_key", "[s]\r\na=1\r\n", "s", "b", ""},
                    GetCase{"missing_section", "[s]\r\na=1\r\n", "t", "a", ""},
                    GetCase{"blank_key_line", "[s]\r\n\r\n=5\r\n", "s", "", ""}));

// The error flag tells an unreadable file apart from a section that merely has no entries.
TEST(IniReadSectionTest, MissingFileSetsErrorFlag) {
    QTemporaryDir dir;
    const IniSection section = Ini_ReadSection(dir.filePath("none.ini"), "s");
    EXPECT_EQ(section.error, 1);
    EXPECT_EQ(section.count, 0);
}

// The blank line and the note use up entries 1 and 2 with empty keys, so the loop starts at 3 and
// k100 lands in the last place. The "late" line would be entry 101; it is dropped, and Ini_Get
// cannot find it either.
TEST(IniReadSectionTest, EveryLineIsAnEntryUpToTheCapacity) {
    QTemporaryDir dir;
    std::string content = "[s]\r\n\r\n; note\r\n";
    for (int i = 3; i <= kIniSectionCapacity; ++i) content += "k" + std::to_string(i) + "=v\r\n";
    content += "late=x\r\n";
    const QString path = Ini_Write(dir, content, Encoding::cp932);
    const IniSection section = Ini_ReadSection(path, "s");
    EXPECT_EQ(section.error, 0);
    // Stops here on a wrong count, since the key checks below rely on a full section.
    ASSERT_EQ(section.count, kIniSectionCapacity);
    EXPECT_EQ(section.keys[0], "");
    EXPECT_EQ(section.keys[1], "");
    EXPECT_EQ(section.keys.back(), "k100");
    EXPECT_EQ(Ini_Get(path, "s", "late"), "");
}

// Blanks inside the text stay, and a text of blanks alone becomes empty.
TEST(TrimBlankTest, RemovesSpacesAndTabsAtBothEnds) {
    EXPECT_EQ(Trim_Blank(" \t a b \t "), "a b");
    EXPECT_EQ(Trim_Blank("\t\t"), "");
    EXPECT_EQ(Trim_Blank(""), "");
}

// Later equals signs belong to the value, which ends before the semicolon; both parts are trimmed.
TEST(IniSplitLineTest, SplitsAtFirstEquals) {
    std::string key, value;
    Ini_SplitLine(" key = a = b ; c ", key, value);
    EXPECT_EQ(key, "key");
    EXPECT_EQ(value, "a = b");
    // key and value still hold the first call's results, so this also shows that a line without an
    // equals sign clears the value.
    Ini_SplitLine("  lone  ", key, value);
    EXPECT_EQ(key, "lone");
    EXPECT_EQ(value, "");
}

// The directory is fresh, so it is chosen without an ini file being there. A directory that does
// not exist gives the bare name, which resolves against the current directory.
TEST(IniFileLocateTest, ProgramDirectoryWhenWritableElseCurrentDirectory) {
    QTemporaryDir dir;
    EXPECT_EQ(IniFile_Locate(dir.path()), dir.path() + "/wkaprone.ini");
    EXPECT_EQ(IniFile_Locate(dir.path() + "/not-there"), QString("wkaprone.ini"));
}

}  // namespace
}  // namespace wkaprone
