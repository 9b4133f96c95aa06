// MODULE: the writable-directory test, the little-endian byte texts, the padding and the
// font and twips figures.
#include "module.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace wkaprone {
namespace {

// Checks path text clean-up, the writable-directory test, the choice of temporary directory, the
// life of a run directory, byte conversion, padding and screen geometry. Tables of cases feed the
// parameterized tests, while the directory tests work on real folders under QTemporaryDir. Some
// tests change the current directory or the environment, which belong to the whole process, and
// put them back before they end. Byte texts are built from iterator ranges, so zero bytes stay in
// the string instead of ending it.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The syntax is part of the case, so DOS rules are tested on a POSIX host too.
struct PathTextCase {
    const char* input;
    PathSyntax syntax;
    const char* expected;
};

class PathCheckTextTest : public testing::TestWithParam<PathTextCase> {};

TEST_P(PathCheckTextTest, CutsAtSemicolonAndAddsSeparator) {
    EXPECT_EQ(Path_CheckText(QString::fromUtf8(GetParam().input), GetParam().syntax),
              QString::fromUtf8(GetParam().expected));
}

// The cut comes before the separator: "c:\a;d:\b" becomes "c:\a" and then "c:\a\". An empty first
// entry gives empty text, with no fallback to the second. A bare DOS drive "a:" gets no separator,
// because "a:\" would mean the root instead of the drive's current directory. Under POSIX the
// colon is an ordinary character, so the same text becomes "a:/".
INSTANTIATE_TEST_SUITE_P(BothSyntaxes, PathCheckTextTest,
                         testing::Values(PathTextCase{"", PathSyntax::dos, ""},
                                         PathTextCase{"a:", PathSyntax::dos, "a:"},
                                         PathTextCase{"c:\\tmp", PathSyntax::dos, "c:\\tmp\\"},
                                         PathTextCase{"c:\\tmp\\", PathSyntax::dos, "c:\\tmp\\"},
                                         PathTextCase{"c:\\a;d:\\b", PathSyntax::dos, "c:\\a\\"},
                                         PathTextCase{";c:\\b", PathSyntax::dos, ""},
                                         PathTextCase{"", PathSyntax::posix, ""},
                                         PathTextCase{"/tmp", PathSyntax::posix, "/tmp/"},
                                         PathTextCase{"/tmp/", PathSyntax::posix, "/tmp/"},
                                         PathTextCase{"a:", PathSyntax::posix, "a:/"},
                                         PathTextCase{"/a;/b", PathSyntax::posix, "/a/"}));

TEST(PathCheckTest, WritableDirectoryGetsSeparatorAndNoFileIsLeft) {
    QTemporaryDir dir;
    // Starting from -1, which is neither expected result, shows that the call itself sets the
    // value.
    int error = -1;
    EXPECT_EQ(Path_Check(dir.path(), error), dir.path() + "/");
    EXPECT_EQ(error, 0);
    // Hidden and system entries are asked for by name, since a leftover hidden file would
    // otherwise go unnoticed.
    EXPECT_TRUE(
        QDir(dir.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

TEST(PathCheckTest, MissingDirectoryGivesEmptyTextAndError) {
    QTemporaryDir dir;
    int error = -1;
    // A failed check returns no path at all, not the path it tried.
    EXPECT_EQ(Path_Check(dir.path() + "/missing", error), QString());
    EXPECT_EQ(error, 1);
}

TEST(PathCheckTest, EmptyTextTestsCurrentDirectoryAndStaysEmpty) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    int error = -1;
    // The empty text is not expanded to the directory's name, yet the check still runs: error
    // changes from -1 to 0.
    EXPECT_EQ(Path_Check(QString(), error), QString());
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(
        QDir(dir.path())
            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // Put back before the temporary directory is removed, so that later tests do not run in a
    // deleted directory.
    QDir::setCurrent(previous);
}

TEST(PathCheckTest, ExistingTestFileSurvives) {
    QTemporaryDir dir;
    // The name is taken beforehand, so a check that overwrote or deleted a file of this name would
    // be caught by the content and count below.
    QFile existing(dir.filePath("$$$$$$$$.$$$"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep me");
    existing.close();
    int error = -1;
    // The text after the semicolon is dropped before the directory is tested, so "/elsewhere" need
    // not exist.
    EXPECT_EQ(Path_Check(dir.path() + ";/elsewhere", error), dir.path() + "/");
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(existing.open(QIODevice::ReadOnly));
    EXPECT_EQ(existing.readAll(), QByteArray("keep me"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST(TempDirSourceTest, TmpThenTmpdirThenTheHostsDirectory) {
    const QByteArray tmp = qgetenv("TMP");
    const QByteArray tmpdir = qgetenv("TMPDIR");
    // qgetenv gives an empty array both for an unset variable and for an empty one, so whether it
    // was set is recorded separately.
    const bool had_tmp = qEnvironmentVariableIsSet("TMP");
    const bool had_tmpdir = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMP", "/from/tmp");
    qputenv("TMPDIR", "/from/tmpdir");
    EXPECT_EQ(TempDir_Source(), QString("/from/tmp"));
    qunsetenv("TMP");
    EXPECT_EQ(TempDir_Source(), QString("/from/tmpdir"));
    qunsetenv("TMPDIR");
    EXPECT_EQ(TempDir_Source(), QString("/tmp"));
    // Both variables are unset by now, so one that was absent at the start needs no further step.
    if (had_tmp) qputenv("TMP", tmp);
    if (had_tmpdir) qputenv("TMPDIR", tmpdir);
}

TEST(RunDirectoryTest, OwnDirectoryGoesWithWhatIsInIt) {
    QTemporaryDir temp;
    QString made;
    {
        // The inner block ends the object's life before the test does, so the removal can be
        // checked afterwards.
        const RunDirectory run(temp.path() + "/");
        ASSERT_TRUE(run.Made());
        made = run.Path();
        EXPECT_TRUE(made.endsWith('/'));
        // Without dropping the final slash, path() would return the run directory itself and not
        // its parent.
        EXPECT_EQ(QFileInfo(made.chopped(1)).path(), temp.path());
        EXPECT_EQ(run.Parent(), temp.path() + "/");
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &status), 0);
        // The mask keeps the set-id and sticky bits as well, so exactly owner-only access is
        // required.
        EXPECT_EQ(status.st_mode & 07777, 0700u);
        // What a converter might leave: files, and an empty directory.
        for (const char* name : {"kaprone.flg", "krmipic.tmp"}) {
            QFile file(made + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        // A plain rmdir of the run directory would fail on these contents, so the removal has to
        // take the entries inside first.
        ASSERT_TRUE(QDir().mkdir(made + "sub"));
        // Two runs never share a directory.
        const RunDirectory other(temp.path() + "/");
        // Both objects are alive here, so the second has to find a name while the first directory
        // still exists.
        EXPECT_NE(other.Path(), made);
    }
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_TRUE(QDir(temp.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST(RunDirectoryTest, EmptyTextMeansTheCurrentDirectory) {
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    {
        // The braces matter: with round brackets, run(QString()) would declare a function instead
        // of an object.
        const RunDirectory run{QString()};
        EXPECT_TRUE(run.Made());
        EXPECT_EQ(QFileInfo(run.Path().chopped(1)).path(), dir.path());
        // The parent is reported as a full path with a separator, not as the empty text that was
        // passed in.
        EXPECT_EQ(run.Parent(), dir.path() + "/");
    }
    QDir::setCurrent(previous);
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A missing parent is not created. Path() stays empty, while Parent() still returns the text that
// was given.
TEST(RunDirectoryTest, MissingDirectoryMakesNone) {
    QTemporaryDir dir;
    const RunDirectory run(dir.path() + "/missing/");
    EXPECT_FALSE(run.Made());
    EXPECT_EQ(run.Path(), QString());
    EXPECT_EQ(run.Parent(), dir.path() + "/missing/");
}

struct IntCase {
    std::string bytes;
    std::int16_t value;
};

class IntBytesTest : public testing::TestWithParam<IntCase> {};

TEST_P(IntBytesTest, BothDirections) {
    EXPECT_EQ(Bytes_ToInt(GetParam().bytes), GetParam().value);
    EXPECT_EQ(Int_ToBytes(GetParam().value), GetParam().bytes);
}

// The low byte comes first: 0x34, 0x12 gives 0x34 + 0x12 * 256 = 0x1234. The pairs around 0x7FFF
// and 0x8000 fix the sign change, from 32767 to -32768.
INSTANTIATE_TEST_SUITE_P(
    LittleEndian, IntBytesTest,
    testing::Values(IntCase{Bytes({0xFF, 0xFF}), -1}, IntCase{Bytes({0x01, 0x00}), 1},
                    IntCase{Bytes({0x34, 0x12}), 0x1234}, IntCase{Bytes({0xFF, 0x7F}), 32767},
                    IntCase{Bytes({0x00, 0x80}), -32768}, IntCase{Bytes({0x00, 0x00}), 0}));

struct LongCase {
    std::string bytes;
    std::int32_t value;
};

class LongBytesTest : public testing::TestWithParam<LongCase> {};

TEST_P(LongBytesTest, BothDirections) {
    EXPECT_EQ(Bytes_ToLong(GetParam().bytes), GetParam().value);
    EXPECT_EQ(Long_ToBytes(GetParam().value), GetParam().bytes);
}

// 65536 sets only the third byte, so a conversion that stopped at 16 bits would return 0.
INSTANTIATE_TEST_SUITE_P(LittleEndian, LongBytesTest,
                         testing::Values(LongCase{Bytes({0xFF, 0xFF, 0xFF, 0xFF}), -1},
                                         LongCase{Bytes({0x36, 0x00, 0x00, 0x00}), 54},
                                         LongCase{Bytes({0x78, 0x56, 0x34, 0x12}), 0x12345678},
                                         LongCase{Bytes({0x00, 0x00, 0x00, 0x80}), INT32_MIN},
                                         LongCase{Bytes({0xFF, 0xFF, 0xFF, 0x7F}), INT32_MAX},
                                         LongCase{Bytes({0x00, 0x00, 0x01, 0x00}), 65536}));

TEST(BytesTest, ShortTextsReadMissingBytesAsZero) {
    EXPECT_EQ(Bytes_ToInt(Bytes({0x05})), 5);
    EXPECT_EQ(Bytes_ToInt(""), 0);
    // Two of the four bytes are given: 0x01 + 0x02 * 256 = 0x0201, with the upper half zero.
    EXPECT_EQ(Bytes_ToLong(Bytes({0x01, 0x02})), 0x0201);
}

TEST(TextPadTest, CutsOrPadsToExactLength) {
    // The 20 letters lose their last two. Shorter text is filled with spaces on the right, and
    // text of the exact length is unchanged.
    EXPECT_EQ(Text_Pad("ABCDEFGHIJKLMNOPQRST", 18), "ABCDEFGHIJKLMNOPQR");
    EXPECT_EQ(Text_Pad("ABC", 18), "ABC" + std::string(15, ' '));
    EXPECT_EQ(Text_Pad("", 4), "    ");
    EXPECT_EQ(Text_Pad("PC98", 4), "PC98");
}

// With 1440 twips to the inch, a pixel is 15 twips at 96 dpi and 12 at 120 dpi. Results go to the
// nearest pixel: 6168 / 15 = 411.2 gives 411, and in the rectangle 624 / 15 = 41.6 gives 42 and
// 4692 / 15 = 312.8 gives 313. The font factor runs the other way, 120 / 96 = 1.25.
TEST(GeometryTest, TwipsAndFontFactorFollowTheScreen) {
    EXPECT_DOUBLE_EQ(FontSize_Factor(96), 1.25);
    EXPECT_DOUBLE_EQ(FontSize_Factor(120), 1.0);
    EXPECT_EQ(Twips_ToPixels(6168, 96), 411);
    EXPECT_EQ(Twips_ToPixels(4320, 96), 288);
    EXPECT_EQ(Twips_ToPixels(1440, 120), 120);
    EXPECT_EQ(Twips_Rect(240, 624, 4692, 408, 96), QRect(16, 42, 313, 27));
}

}  // namespace
}  // namespace wkaprone
