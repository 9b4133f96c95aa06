// The run frame without windows: the preamble, the completion text, the file probes, and
// where the conversion library is found and how it is bound.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "conversion_driver.hpp"
#include "cp932_text.hpp"
#include "korumi_library.hpp"

namespace wkaprone {
namespace {

TEST(MagPreambleTest, MachineAndUserNamesInTheirFields) {
    const std::string preamble = MagPreamble("PC98", "ABC", "").text;
    EXPECT_EQ(preamble, "MAKI02  PC98 ABC" + std::string(15, ' ') + " ");
    EXPECT_EQ(preamble.size(), 32u);
    EXPECT_EQ(preamble.substr(13, 3), "ABC");
}

TEST(MagPreambleTest, CutsPadsAndKeepsTheMemo) {
    EXPECT_EQ(MagPreamble("PC9801", "", "memo").text,
              "MAKI02  PC98 " + std::string(18, ' ') + " memo");
    // The user name keeps 17 bytes (its 18th would lie where readers take the comment
    // from), each text whole characters.
    EXPECT_EQ(MagPreamble("", "ABCDEFGHIJKLMNOPQRSTU", "").text,
              "MAKI02       ABCDEFGHIJKLMNOPQ  ");
    EXPECT_EQ(MagPreamble(Utf8_ToCp932("aあい"), Utf8_ToCp932("一二三四五六七八九"), "m").text,
              "MAKI02  " + Utf8_ToCp932("aあ") + "  " + Utf8_ToCp932("一二三四五六七八") + "   m");
    // A user name of 17 bytes fills its field as before.
    EXPECT_EQ(MagPreamble("", "ABCDEFGHIJKLMNOPQ", "m").text, "MAKI02       ABCDEFGHIJKLMNOPQ  m");
    const std::string memo = Utf8_ToCp932("テスト");
    EXPECT_EQ(MagPreamble("", "", memo).text.substr(32), memo);
}

struct RatioCase {
    qint64 bmp;
    qint64 mag;
    const char* text;
};

class RatioFormatTest : public testing::TestWithParam<RatioCase> {};

TEST_P(RatioFormatTest, PerCentWithOneDecimal) {
    EXPECT_EQ(Ratio_Format(GetParam().bmp, GetParam().mag), QString::fromLatin1(GetParam().text));
}

// The ratio is mag * 100 / bmp, rounded to one decimal, with zeros dropped on both sides of the
// point: 320 of 800 is "40.%" and 4 of 1000 is ".4%". 8 of 9 is 88.88, shown as "88.9%", and 1 of
// 2000 is 0.05, rounded up to ".1%". 4 of 100000 rounds to nothing and leaves ".%". A zero BMP
// size gives dashes, as there is nothing to divide by.
INSTANTIATE_TEST_SUITE_P(Forms, RatioFormatTest,
                         testing::Values(RatioCase{800, 320, "40.%"}, RatioCase{800, 324, "40.5%"},
                                         RatioCase{1000, 4, ".4%"}, RatioCase{800, 1000, "125.%"},
                                         RatioCase{3, 1, "33.3%"}, RatioCase{2000, 1, ".1%"},
                                         RatioCase{100000, 4, ".%"}, RatioCase{5, 5, "100.%"},
                                         RatioCase{9, 8, "88.9%"}, RatioCase{0, 10, "---%"}));

TEST(CompletionTextTest, SizesArrowAndRatio) {
    EXPECT_EQ(Completion_Text(800, 320),
              QStringLiteral("コンバートが完了しました。\r\n\r\n 800 → 320 [40.%] )"));
    EXPECT_EQ(Size_Text(-5), QStringLiteral("-5"));
}

// GoogleTest builds a new fixture for each test, so no test sees files made by another.
class FileProbeTest : public testing::Test {
protected:
    QString Make(const QString& name, qint64 size) {
        QFile file(dir_.filePath(name));
        // EXPECT is used because the ASSERT macros return without a value, which does not compile
        // in a function that returns a QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(size, 'B'));
        return file.fileName();
    }
    QTemporaryDir dir_;
};

TEST_F(FileProbeTest, BmpIsOnlyRead) {
    const QString missing = dir_.filePath("missing.bmp");
    EXPECT_FALSE(File_Probe(missing, ProbeKind::bmp));
    EXPECT_FALSE(QFileInfo::exists(missing));

    // One byte below the accepted size of 54, and the refused file must keep its length.
    const QString short_file = Make("short.bmp", 53);
    EXPECT_FALSE(File_Probe(short_file, ProbeKind::bmp));
    EXPECT_EQ(QFileInfo(short_file).size(), 53);

    const QString empty = Make("empty.bmp", 0);
    EXPECT_FALSE(File_Probe(empty, ProbeKind::bmp));
    EXPECT_TRUE(QFileInfo::exists(empty));

    const QString enough = Make("enough.bmp", 54);
    // Without write permission an ordinary user can open the file only for reading, so a probe
    // that asked for more would fail here.
    ASSERT_EQ(::chmod(QFile::encodeName(enough).constData(), 0444), 0);
    EXPECT_TRUE(File_Probe(enough, ProbeKind::bmp));

    EXPECT_FALSE(File_Probe(dir_.path(), ProbeKind::bmp));
    EXPECT_FALSE(File_Probe(QString(), ProbeKind::bmp));
}

TEST_F(FileProbeTest, PipeFailsWithoutWaiting) {
    const QString pipe = dir_.filePath("pipe.bmp");
    // Opening a pipe for reading normally blocks until a writer appears. None ever does here, so a
    // probe that waited would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_FALSE(File_Probe(pipe, ProbeKind::bmp));
}

TEST_F(FileProbeTest, MagIsCreatedAndNotTruncated) {
    const QString created = dir_.filePath("new.mag");
    ProbeOutcome outcome;
    EXPECT_TRUE(File_Probe(created, ProbeKind::mag, &outcome));
    EXPECT_TRUE(QFileInfo::exists(created));
    EXPECT_TRUE(outcome.created);
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(created).constData(), &status), 0);
    // The inode number ties the outcome to the very file that was made, not just to its name.
    EXPECT_EQ(outcome.inode, static_cast<quint64>(status.st_ino));
    // Probed again, the file exists: this probe did not create it.
    EXPECT_TRUE(File_Probe(created, ProbeKind::mag, &outcome));
    // The same outcome object is used again, so a probe has to clear the flag left by an earlier
    // one.
    EXPECT_FALSE(outcome.created);

    const QString existing = Make("old.mag", 10);
    EXPECT_TRUE(File_Probe(existing, ProbeKind::mag, &outcome));
    EXPECT_FALSE(outcome.created);
    // The output probe must not empty a file that was there before, so the ten bytes remain.
    EXPECT_EQ(QFileInfo(existing).size(), 10);

    // A link to a file that is not there yet: its target is made, but counts as existing.
    const QString target = dir_.filePath("target.mag");
    const QString link = dir_.filePath("link.mag");
    // The link is made while its target is missing, so it dangles until the probe opens it.
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
    EXPECT_TRUE(File_Probe(link, ProbeKind::mag, &outcome));
    EXPECT_FALSE(outcome.created);
    EXPECT_TRUE(QFileInfo::exists(target));

    // Only the file itself may be created: missing parent directories are not made, and a
    // directory or an empty name is refused.
    EXPECT_FALSE(File_Probe(dir_.filePath("no/dir/x.mag"), ProbeKind::mag));
    EXPECT_FALSE(File_Probe(dir_.path(), ProbeKind::mag));
    EXPECT_FALSE(File_Probe(QString(), ProbeKind::mag));
}

TEST(NameAbsoluteTest, RelativeNamesAgainstCurrentDirectory) {
    EXPECT_EQ(Name_Absolute("x.bmp"), QDir::current().absoluteFilePath("x.bmp"));
    EXPECT_EQ(Name_Absolute("/a/b.bmp"), QString("/a/b.bmp"));
    // Joined to the current directory, an empty name would turn into that directory's path; it has
    // to stay empty.
    EXPECT_EQ(Name_Absolute(QString()), QString());
}

TEST(KorumiLibraryTest, BindsTheUpperCaseExportOfTheRealLibrary) {
    KorumiLibrary library;
    ASSERT_EQ(library.Load(KORUMI_LIBRARY), KorumiLibrary::Status::bound);
    // A null pointer here would crash the call below, so the test stops at this point.
    ASSERT_NE(library.CNV_tomag(), nullptr);
    QTemporaryDir dir;
    // A BMP that is not one: the library refuses it with -1.
    QFile junk(dir.filePath("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(100, 'J'));
    junk.close();
    EXPECT_EQ(
        library.CNV_tomag()(QFile::encodeName(junk.fileName()).constData(),
                            QFile::encodeName(dir.filePath("out.mag")).constData(), "MAKI02  ", ""),
        -1);
}

TEST(KorumiLibraryTest, BindsALowerCaseExport) {
    KorumiLibrary library;
    EXPECT_EQ(library.Load(FAKE_KORUMI_LOWER), KorumiLibrary::Status::bound);
    EXPECT_NE(library.CNV_tomag(), nullptr);
}

// One object goes through all three results, so a failed load must not block a later one. A
// library without the function leaves the pointer null, and the next load can still bind.
TEST(KorumiLibraryTest, MissingLibraryOrFunctionIsReportedAndRetried) {
    KorumiLibrary library;
    EXPECT_EQ(library.Load("/nonexistent/libkorumi.so"), KorumiLibrary::Status::no_library);
    EXPECT_FALSE(library.Failure_Text().isEmpty());
    EXPECT_EQ(library.Load(FAKE_KORUMI_NONE), KorumiLibrary::Status::no_function);
    EXPECT_EQ(library.CNV_tomag(), nullptr);
    EXPECT_EQ(library.Load(FAKE_KORUMI_LOWER), KorumiLibrary::Status::bound);
}

// Where the library is looked for. The program stands in bin/ of a stand-in installation,
// with or without the real library beside it; otherwise the library is loaded by its
// runtime name, which the system's loader finds (the test runs with the build's library
// directory in LD_LIBRARY_PATH, as an installed program finds it through its run path).
// The current directory always holds a library under both names, one without the
// conversion, which must never be taken.
struct LocateCase {
    const char* name;
    bool beside;  // a library in the program's own directory
};

class LibraryLocateTest : public testing::TestWithParam<LocateCase> {};

TEST_P(LibraryLocateTest, OwnDirectoryFirstThenTheRuntimeName) {
    const LocateCase& c = GetParam();
    QTemporaryDir root;
    const QString program_dir = root.filePath("bin");
    ASSERT_TRUE(QDir().mkpath(program_dir));
    const QStringList candidates = Library_Candidates(program_dir);
    ASSERT_EQ(candidates.size(), 2);
    EXPECT_EQ(candidates[0], program_dir + "/libkorumi.so");
    EXPECT_EQ(candidates[1], QStringLiteral(KORUMI_LIBRARY_SONAME));
    if (c.beside) {
        ASSERT_TRUE(QFile::copy(KORUMI_LIBRARY, candidates[0]));
    }
    QTemporaryDir cwd;
    ASSERT_TRUE(QFile::copy(KORUMI_LIBRARY, cwd.filePath("libkorumi.so")));
    ASSERT_TRUE(QFile::copy(FAKE_KORUMI_NONE, cwd.filePath(KORUMI_LIBRARY_SONAME)));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.path()));
    const QString chosen = Library_Locate(program_dir);
    KorumiLibrary library;
    const KorumiLibrary::Status loaded = library.Load(chosen);
    QDir::setCurrent(previous);

    EXPECT_EQ(chosen, candidates[c.beside ? 0 : 1]);
    EXPECT_EQ(loaded, KorumiLibrary::Status::bound) << library.Failure_Text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, LibraryLocateTest,
                         testing::Values(LocateCase{"Beside", true},
                                         LocateCase{"ByRuntimeName", false}),
                         [](const testing::TestParamInfo<LocateCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace wkaprone
