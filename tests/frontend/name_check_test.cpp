// Path_Split and the name completion of the name boxes, in both path syntaxes.
#include "name_check.hpp"

#include <gtest/gtest.h>

namespace wkaprone {
namespace {

// Checks how a typed name is split into drive, directory and file, and how it is then completed
// with the suffix of the wanted kind or turned into a search pattern. Each table row carries its
// own path syntax, so both sets of rules run on one host. The completion cases rest on the split:
// the file part they expect is the completed one, while the drive and directory show up in the
// full name.
struct SplitCase {
    const char* name;
    PathSyntax syntax;
    bool error;
    const char* drive;
    const char* directory;
    const char* file;
};

// GoogleTest finds this overload through the argument's namespace. Without it, a failing case
// would be shown as the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class PathSplitTest : public testing::TestWithParam<SplitCase> {};

// All four fields are compared even for a refused name, so an error has to leave the three parts
// empty.
TEST_P(PathSplitTest, SplitsDriveDirectoryFile) {
    const SplitCase& c = GetParam();
    const PathParts parts = Path_Split(QString::fromUtf8(c.name), c.syntax);
    EXPECT_EQ(parts.error, c.error);
    EXPECT_EQ(parts.drive, QString::fromUtf8(c.drive));
    EXPECT_EQ(parts.directory, QString::fromUtf8(c.directory));
    EXPECT_EQ(parts.file, QString::fromUtf8(c.file));
}

constexpr PathSyntax dos = PathSyntax::dos;
constexpr PathSyntax posix = PathSyntax::posix;

// Under DOS a colon in second place ends the drive: "c:x:y" gives "c:" and the file "x:y", while
// "ab:c.bmp" and ":x" are errors. A directory after a drive gains a leading backslash, so
// "c:pics\" becomes "\pics\", but without a drive it stays relative. In CP932 the second byte of
// both ソ and 表 equals the backslash, so splitting by bytes would cut them in half. POSIX splits at
// the slash alone.
INSTANTIATE_TEST_SUITE_P(
    BothSyntaxes, PathSplitTest,
    testing::Values(SplitCase{"c:\\pics\\x.bmp", dos, false, "c:", "\\pics\\", "x.bmp"},
                    SplitCase{"c:pics\\x.bmp", dos, false, "c:", "\\pics\\", "x.bmp"},
                    SplitCase{"c:x:y", dos, false, "c:", "", "x:y"},
                    SplitCase{"c:", dos, false, "c:", "", ""},
                    SplitCase{"pics\\x.bmp", dos, false, "", "pics\\", "x.bmp"},
                    SplitCase{"\\ソ\\表.bmp", dos, false, "", "\\ソ\\", "表.bmp"},
                    SplitCase{"ab:c.bmp", dos, true, "", "", ""},
                    SplitCase{":x", dos, true, "", "", ""},
                    SplitCase{"/pics/x.bmp", posix, false, "", "/pics/", "x.bmp"},
                    SplitCase{"ab:c.bmp", posix, false, "", "", "ab:c.bmp"},
                    SplitCase{"c:pics/x.bmp", posix, false, "", "c:pics/", "x.bmp"},
                    SplitCase{"pics\\x.bmp", posix, false, "", "", "pics\\x.bmp"},
                    SplitCase{"/", posix, false, "", "/", ""}));

struct NameCase {
    const char* text;
    NameKind kind;
    PathSyntax syntax;
    bool error;
    // For a refused name this is the typed text, unchanged.
    const char* name;
    bool search;
    const char* pattern;  // the file part handed to a search
};

void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class NameCompleteTest : public testing::TestWithParam<NameCase> {};

TEST_P(NameCompleteTest, CompletesTheName) {
    const NameCase& c = GetParam();
    const NameCheckResult result = Name_Complete(QString::fromUtf8(c.text), c.kind, c.syntax);
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.name, QString::fromUtf8(c.name));
    EXPECT_EQ(result.search, c.search);
    // The file part is compared for accepted names only; a refused one has no pattern to hand on.
    if (!c.error) {
        EXPECT_EQ(result.parts.file, QString::fromUtf8(c.pattern));
    }
}

constexpr NameKind bmp = NameKind::bmp;
constexpr NameKind mag = NameKind::mag;

// Blanks at the ends go first. An empty file part becomes "*" plus the suffix and asks for a
// search, as "c:" gives "c:*.bmp", but wholly empty text gives neither a search nor an error. A
// foreign suffix is cut from the first dot, so "a.b.c" becomes "a.bmp". A "*" or "?" left in the
// file part also means a search. The directory comes from the split, so "c:pics\x" ends as
// "c:\pics\x.bmp".
INSTANTIATE_TEST_SUITE_P(
    Dos, NameCompleteTest,
    testing::Values(NameCase{"photo", bmp, dos, false, "photo.bmp", false, "photo.bmp"},
                    NameCase{"  photo  ", bmp, dos, false, "photo.bmp", false, "photo.bmp"},
                    NameCase{"c:\\pics\\", bmp, dos, false, "c:\\pics\\*.bmp", true, "*.bmp"},
                    NameCase{"c:\\pics\\", mag, dos, false, "c:\\pics\\*.mag", true, "*.mag"},
                    NameCase{"c:", bmp, dos, false, "c:*.bmp", true, "*.bmp"},
                    NameCase{"ab:c.bmp", bmp, dos, true, "ab:c.bmp", false, ""},
                    NameCase{"c:x:y", bmp, dos, false, "c:x:y.bmp", false, "x:y.bmp"},
                    NameCase{"a.b.c", bmp, dos, false, "a.bmp", false, "a.bmp"},
                    NameCase{"pic.gif", bmp, dos, false, "pic.bmp", false, "pic.bmp"},
                    NameCase{"*.*", bmp, dos, false, "*.bmp", true, "*.bmp"},
                    NameCase{"a?.txt", bmp, dos, false, "a?.bmp", true, "a?.bmp"},
                    NameCase{"out.bmp", mag, dos, false, "out.mag", false, "out.mag"},
                    NameCase{"c:pics\\x", bmp, dos, false, "c:\\pics\\x.bmp", false, "x.bmp"},
                    NameCase{"", bmp, dos, false, "", false, ""},
                    NameCase{"   ", mag, dos, false, "", false, ""}));

// A name that already ends in the wanted suffix, in either case, is kept whole: cutting
// "photo.v2.bmp" at its first dot would name another file, "photo.bmp", and "A.BMP" has to keep
// its capitals on a case-sensitive file system. Other names are cut at the first dot of the file
// part, so the dot in "dir.d/pic" does not count. Only outer blanks are removed; the one inside
// "/a b/" stays.
INSTANTIATE_TEST_SUITE_P(
    Posix, NameCompleteTest,
    testing::Values(NameCase{"photo", bmp, posix, false, "photo.bmp", false, "photo.bmp"},
                    NameCase{"/pics/", bmp, posix, false, "/pics/*.bmp", true, "*.bmp"},
                    NameCase{"/pics/", mag, posix, false, "/pics/*.mag", true, "*.mag"},
                    NameCase{"ab:c.bmp", bmp, posix, false, "ab:c.bmp", false, "ab:c.bmp"},
                    NameCase{"x:y", bmp, posix, false, "x:y.bmp", false, "x:y.bmp"},
                    NameCase{"a.b.c", bmp, posix, false, "a.bmp", false, "a.bmp"},
                    NameCase{"A.BMP", bmp, posix, false, "A.BMP", false, "A.BMP"},
                    NameCase{"photo.v2.bmp", bmp, posix, false, "photo.v2.bmp", false,
                             "photo.v2.bmp"},
                    NameCase{"pics/B.Mag", mag, posix, false, "pics/B.Mag", false, "B.Mag"},
                    NameCase{"*.*", bmp, posix, false, "*.bmp", true, "*.bmp"},
                    NameCase{"out.bmp", mag, posix, false, "out.mag", false, "out.mag"},
                    NameCase{"dir.d/pic", bmp, posix, false, "dir.d/pic.bmp", false, "pic.bmp"},
                    NameCase{" /a b/c ", bmp, posix, false, "/a b/c.bmp", false, "c.bmp"},
                    NameCase{"", mag, posix, false, "", false, ""}));

}  // namespace
}  // namespace wkaprone
