// The logic of the file search dialog without windows: how a search opens, the drive
// list, the names handed back, the data line of a picture and its fitting, and the MAG
// preview through the library.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>

#include "file_search.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "picture_show.hpp"
#include "run_source.hpp"

using namespace wkaprone;

namespace {

// KORUMI_TEST_DATA must be a string literal, since it is joined to "/" while compiling. The name
// is read as Latin-1, which suits the plain ASCII fixture names.
QString Data(const char* name) {
    return QStringLiteral(KORUMI_TEST_DATA "/") + QString::fromLatin1(name);
}

// A file that cannot be opened gives an empty array and no failure here, so a test that indexes or
// cuts the bytes has to check their size first.
QByteArray File_Bytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes the value as four bytes, lowest first, over bytes that must already be there up to offset
// + 3. A negative value goes in as its two's complement: -77 becomes B3 FF FF FF.
void Put_Long(QByteArray& bytes, int offset, std::int32_t value) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One row of the search table: the members down to the drive list are what Search_Plan is given,
// the rest is what its plan must hold.
struct PlanCase {
    const char* name;
    PathSyntax syntax;
    SearchMode mode;
    const char* drive;
    const char* directory;
    const char* pattern;
    QStringList drives;
    // expected
    const char* plan_pattern;
    // Position in the drive list, or -1 with none chosen. The flag after it tells the two reasons
    // for -1 apart: a drive that was asked for and not found sets it, an empty drive does not.
    int drive_index;
    bool drive_error;
    const char* path;
};

}  // namespace

// The drive is compared without regard to case or to the label after it, so "C:" finds "c:
// [SYSTEM]" at 1, yet the path keeps the "C:" it was given. A complete name such as "pic.mag"
// gives way to the mode's own pattern, while a name with ? or * stays. A drive that is not offered
// also empties the path.
TEST(SearchPlan, OpensWithTheModeAndTheGivenPlace) {
    const QStringList dos_drives{"a:", "c: [SYSTEM]", "d:"};
    const QStringList posix_drives{"/", "/media/usb"};
    const PlanCase cases[] = {
        {"DOS directory", PathSyntax::dos, SearchMode::bmp, "c:", "\\pics\\", "*.bmp", dos_drives,
         "*.bmp", 1, false, "c:\\pics\\"},
        {"DOS drive in upper case", PathSyntax::dos, SearchMode::mag, "C:", "\\out\\", "pic.mag",
         dos_drives, "*.mag", 1, false, "C:\\out\\"},
        {"DOS drive not offered", PathSyntax::dos, SearchMode::bmp, "x:", "\\", "*.bmp", dos_drives,
         "*.bmp", -1, true, ""},
        {"DOS no drive keeps it", PathSyntax::dos, SearchMode::bmp, "", "pics\\", "a.bmp",
         dos_drives, "*.bmp", -1, false, "pics\\"},
        {"POSIX directory", PathSyntax::posix, SearchMode::bmp, "", "/pics/", "*.bmp", posix_drives,
         "*.bmp", -1, false, "/pics/"},
        {"POSIX complete MAG name", PathSyntax::posix, SearchMode::mag, "", "/out/", "pic.mag",
         posix_drives, "*.mag", -1, false, "/out/"},
        {"POSIX wildcard kept", PathSyntax::posix, SearchMode::mag, "", "", "p?c.mag", posix_drives,
         "p?c.mag", -1, false, ""},
        {"POSIX star kept", PathSyntax::posix, SearchMode::bmp, "", "/pics/", "a*.bmp",
         posix_drives, "a*.bmp", -1, false, "/pics/"},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SearchPlan plan =
            Search_Plan(c.mode, c.drive, c.directory, c.pattern, c.drives, c.syntax);
        // The caption, the tag and the enabled state hang on the mode alone, so they are worked
        // out here and not repeated in each row.
        const bool bmp = c.mode == SearchMode::bmp;
        EXPECT_EQ(plan.caption, bmp ? QStringLiteral("ＢＭＰファイル検索")
                                    : QStringLiteral("ＭＡＧファイル検索"));
        EXPECT_EQ(plan.tag, bmp ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(plan.ret_enabled, !bmp);
        EXPECT_EQ(plan.pattern, QString::fromUtf8(c.plan_pattern));
        EXPECT_EQ(plan.drive_index, c.drive_index);
        EXPECT_EQ(plan.drive_error, c.drive_error);
        EXPECT_EQ(plan.path, QString::fromUtf8(c.path));
    }
}

// Drive names keep their case under POSIX, so "/HOME" does not find "/home". For a path, the
// longest root that ends at a whole path component wins: "/home/x/pics" lies under all three roots
// and gives "/home/x", whereas "/homework" merely begins with the letters of "/home" and falls
// back to "/".
TEST(SearchPlan, DrivesAndTheirMessages) {
    EXPECT_EQ(Drive_Find({"/", "/home"}, "/home", PathSyntax::posix), 1);
    EXPECT_EQ(Drive_Find({"/", "/home"}, "/HOME", PathSyntax::posix), -1);
    EXPECT_EQ(Drive_Find({"a:", "c: [SYS]"}, "c:", PathSyntax::dos), 1);
    // This list is not passed in by the test, so nothing beyond the root directory is expected of
    // it.
    EXPECT_TRUE(Drive_Entries().contains("/"));
    const QStringList roots{"/", "/home", "/home/x"};
    EXPECT_EQ(Drive_Of("/home/x/pics", roots), "/home/x");
    EXPECT_EQ(Drive_Of("/home", roots), "/home");
    EXPECT_EQ(Drive_Of("/homework", roots), "/");
    EXPECT_EQ(Drive_ErrorText("/media/cd"),
              QStringLiteral("ドライブ/media/cdにエラーが発生しました。\r\n\r\n"
                             "ドライブが準備されていない、または初期化されていない、\r\n"
                             "もしくはディスクが破損しています。"));
}

// A separator is put in only where the directory does not already end with one, so "/" and "a.bmp"
// give "/a.bmp" and not "//a.bmp". An empty file name still gets the separator, which leaves
// "/out/".
TEST(SearchNames, FullNameAndItsMagName) {
    struct Case {
        PathSyntax syntax;
        const char* directory;
        const char* file;
        const char* full;
    };
    const Case cases[] = {
        {PathSyntax::dos, "C:\\PICS", "A.BMP", "C:\\PICS\\A.BMP"},
        {PathSyntax::dos, "C:\\", "A.BMP", "C:\\A.BMP"},
        {PathSyntax::posix, "/pics", "a.bmp", "/pics/a.bmp"},
        {PathSyntax::posix, "/", "a.bmp", "/a.bmp"},
        {PathSyntax::posix, "/out", "", "/out/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Full_Name(c.directory, c.file, c.syntax), QString::fromLatin1(c.full));
    }
    EXPECT_EQ(Mag_NameOf("C:\\PICS\\A.BMP"), "C:\\PICS\\A.mag");
    EXPECT_EQ(Mag_NameOf("/pics/photo.bmp"), "/pics/photo.mag");
    // Too short to have an extension: the result is the bare "mag", as when the last three
    // characters are replaced without looking for a dot.
    EXPECT_EQ(Mag_NameOf("ab"), "mag");
}

// The third number of the line is two to the power of the bits per pixel: 4 bits give 16 and 24
// bits give 16777216. The line is shown for all four depths, but only the 4-bit and 8-bit pictures
// count as drawable.
TEST(PictureShow, DataLineOfEveryDepthAndWhatIsDrawn) {
    struct Case {
        const char* fixture;
        const char* line;
        bool drawable;
    };
    const Case cases[] = {
        {"wizard_61x77_4bit.bmp", "61×77×16", true},
        {"plasma_640x400_8bit.bmp", "640×400×256", true},
        {"logo_64x48_1bit.bmp", "64×48×2", false},
        {"rose_70x46_24bit.bmp", "70×46×16777216", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const PictureData data = Bmp_HeaderRead(Data(c.fixture));
        EXPECT_EQ(Picture_DataText(data), QString::fromUtf8(c.line));
        EXPECT_EQ(Picture_Drawable(data), c.drawable);
    }
}

// Each case damages one field in its own copy of a good header. QByteArray copies on write, so
// `good` stays whole for the next case. The data line and the drawable answer are checked apart
// because they follow different rules.
TEST(PictureShow, BrokenHeaders) {
    const QByteArray good = File_Bytes(Data("wizard_61x77_4bit.bmp"));
    // A fixture that cannot be read comes back empty, and the writes at fixed offsets below would
    // then fall outside the array.
    ASSERT_GE(good.size(), kBmpHeaderBytes);

    // One byte short of a full header is already too little, and gives the same empty line as a
    // file that does not exist.
    EXPECT_EQ(Picture_DataText(Bmp_HeaderParse(good.left(kBmpHeaderBytes - 1))), QString());
    EXPECT_EQ(Picture_DataText(Bmp_HeaderRead(Data("no_such_file.bmp"))), QString());

    QByteArray top_down = good;
    // The height is at offset 22, and a negative one marks rows stored from the top down. The line
    // shows it without its sign, and the picture remains drawable.
    Put_Long(top_down, 22, -77);
    EXPECT_EQ(Picture_DataText(Bmp_HeaderParse(top_down)), QStringLiteral("61×77×16"));
    EXPECT_TRUE(Picture_Drawable(Bmp_HeaderParse(top_down)));

    QByteArray not_bm = good;
    // Without the "BM" mark the sizes are still shown, but the picture is not drawable.
    not_bm[0] = 'X';
    EXPECT_EQ(Picture_DataText(Bmp_HeaderParse(not_bm)), QStringLiteral("61×77×16"));
    EXPECT_FALSE(Picture_Drawable(Bmp_HeaderParse(not_bm)));

    QByteArray no_width = good;
    // The width is at offset 18; a width of zero leaves nothing to draw.
    Put_Long(no_width, 18, 0);
    EXPECT_FALSE(Picture_Drawable(Bmp_HeaderParse(no_width)));

    // 32 bits per pixel is the most a bitmap has; a larger count is no colour count.
    QByteArray deep = good;
    // Offset 28 is the low byte of the bits per pixel. Two to the 32nd is 4294967296, one more
    // than an unsigned 32-bit number holds, so the colour count needs a wider type.
    deep[28] = 32;
    EXPECT_EQ(Picture_DataText(Bmp_HeaderParse(deep)), QStringLiteral("61×77×4294967296"));
    deep[28] = 64;
    EXPECT_EQ(Picture_DataText(Bmp_HeaderParse(deep)), QString());
    EXPECT_FALSE(Picture_Drawable(Bmp_HeaderParse(deep)));
}

// The 12-byte OS/2 information header holds 16-bit fields at other places: the line
// would show numbers that are none of the picture's, so it shows nothing.
TEST(PictureShow, Os2HeaderShowsNoData) {
    QByteArray os2 = File_Bytes(Data("wizard_61x77_4bit.bmp"));
    ASSERT_GE(os2.size(), kBmpHeaderBytes);
    // Offset 14 holds the size of the information header, which tells the two layouts apart: 12
    // for OS/2, 40 for Windows. No other byte changes between the checks, so the differing results
    // come from this field alone.
    Put_Long(os2, 14, 12);
    EXPECT_EQ(Picture_DataText(Bmp_HeaderParse(os2)), QString());
    EXPECT_FALSE(Picture_Drawable(Bmp_HeaderParse(os2)));
    // The same header with the information header of Windows shows its data.
    Put_Long(os2, 14, 40);
    EXPECT_EQ(Picture_DataText(Bmp_HeaderParse(os2)), QStringLiteral("61×77×16"));
}

// A 24-bit BMP file of `width` × 2 pixels whose colours are `red` levels 0, 1, ...: as
// many colours as pixels.
QByteArray Direct_Bmp(int width) {
    // BMP rows are padded to a multiple of four bytes: 129 pixels take 387 bytes and a stride of
    // 388, while 128 pixels take 384 and need no padding.
    const int stride = (width * 3 + 3) / 4 * 4;
    // The 54 bytes are the file header of 14 and the information header of 40. Filling with zeros
    // also settles what is not written below: no compression, blue levels of 0 and the padding.
    QByteArray bytes(54 + stride * 2, '\0');
    bytes[0] = 'B';
    bytes[1] = 'M';
    Put_Long(bytes, 2, static_cast<std::int32_t>(bytes.size()));
    Put_Long(bytes, 10, 54);
    Put_Long(bytes, 14, 40);
    Put_Long(bytes, 18, width);
    Put_Long(bytes, 22, 2);
    bytes[26] = 1;
    bytes[28] = 24;
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < width; ++x) {
            // The pixel's number across both rows is split over two channels, since one channel
            // has only 256 levels. Pixels are stored blue, green, red, so the low part goes to
            // green and the high part to red: pixel 257 gets green 1 and red 1. Width 128
            // therefore gives exactly 256 colours and width 129 gives 258.
            const int i = y * width + x;
            bytes[54 + y * stride + x * 3 + 1] = static_cast<char>(i % 256);
            bytes[54 + y * stride + x * 3 + 2] = static_cast<char>(i / 256);
        }
    }
    return bytes;
}

// The same 4-bit picture with the 12-byte OS/2 header and its 3-byte colour table.
QByteArray Os2_Bmp(const QByteArray& windows) {
    // The source must be a 4-bit file with a full table of 16 colours at offset 54 and its pixels
    // straight after it, at 118. The size of 61 by 77 is written in below, so this serves the
    // wizard fixture and no other picture.
    const int colours = 16;
    QByteArray bytes = windows.left(14);
    QByteArray core(12, '\0');
    core[0] = 12;
    const auto put16 = [&core](int at, std::int32_t v) {
        core[at] = static_cast<char>(v & 0xFF);
        core[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    put16(4, 61);
    put16(6, 77);
    put16(8, 1);
    put16(10, 4);
    bytes += core;
    // Windows table entries have four bytes and OS/2 entries three, so the fourth byte of each is
    // dropped.
    for (int i = 0; i < colours; ++i) bytes += windows.mid(54 + i * 4, 3);
    // Taken before the pixels are added, so it is where they begin: 14 + 12 + 48 = 74. The copied
    // file header still has the Windows values, so both the file size and this offset have to be
    // written again.
    const qsizetype offset = bytes.size();
    bytes += windows.mid(54 + colours * 4);
    Put_Long(bytes, 2, static_cast<std::int32_t>(bytes.size()));
    Put_Long(bytes, 10, static_cast<std::int32_t>(offset));
    return bytes;
}

// The data line's note on a BMP file says what a run makes of it: none for every file a
// run converts (through the picture layer too), else the rule it breaks.
TEST(PictureShow, RefusedBmpsSayWhy) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QByteArray good = File_Bytes(Data("wizard_61x77_4bit.bmp"));
    // The cut at 300 bytes below means something only if the whole file is longer. With the pixels
    // from byte 118 on, 182 bytes remain, which is less than six of the 77 rows of 32 bytes.
    ASSERT_GT(good.size(), 1000);
    QByteArray top_down = good;
    Put_Long(top_down, 22, -77);
    const QByteArray rle = File_Bytes(Data("rose_70x46_rle8.bmp"));
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* note;
    };
    // The two generated pictures stand on either side of the 256-colour limit. A cut in compressed
    // data and a cut in plain rows give different notes: the first cannot be read, the second is
    // too short.
    const Case cases[] = {
        {"4 bits", good, ""},
        {"8 bits", File_Bytes(Data("plasma_640x400_8bit.bmp")), ""},
        {"24 bits, 256 colours", Direct_Bmp(128), ""},
        {"24 bits, 258 colours", Direct_Bmp(129), "コンバート不可\n16/256色以外"},
        {"24 bits, 3019 colours", File_Bytes(Data("rose_70x46_24bit.bmp")),
         "コンバート不可\n16/256色以外"},
        {"RLE", rle, ""},
        {"RLE cut off", rle.left(rle.size() / 2), "コンバート不可\n読み込めない"},
        {"rows cut off", good.left(300), "コンバート不可\nファイルが短い"},
        {"top-down", top_down, ""},
        {"OS/2 header", Os2_Bmp(good), ""},
        {"no BMP", QByteArray(20, 'B'), "コンバート不可\nBMP形式でない"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = work.filePath(QStringLiteral("picture.bmp"));
        QFile file(path);
        // All rows use the same file name, so the file is truncated first; a short case would
        // otherwise keep the tail of a longer one before it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.bytes);
        file.close();
        EXPECT_EQ(Picture_RefusalText(RunSource_Refusal(path)), QString::fromUtf8(c.note));
    }
    EXPECT_EQ(Picture_RefusalText(RunSource_Refusal(work.filePath("missing.bmp"))),
              QStringLiteral("コンバート不可\n読み込めない"));
}

// A MAG header that the decoder refuses shows no data: its 16-bit sizes would show
// numbers of no picture (an end before its start gives a width of 65,511).
TEST(PictureShow, MagHeadersTheDecoderRefusesShowNoData) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString good = work.filePath("good.mag");
    // The library writes a valid file first, so each row below breaks one thing in a header known
    // to be accepted.
    ASSERT_TRUE(korumi::encode_mag({QFile::encodeName(Data("wizard_61x77_4bit.bmp")).toStdString(),
                                    QFile::encodeName(good).toStdString(),
                                    korumi::build_header_text({"TEST", "KORUMI", ""}),
                                    QFile::encodeName(work.path()).toStdString()}));
    const QByteArray bytes = File_Bytes(good);
    // The comment has no fixed length, so the header is found as the byte after the comment's end
    // mark. If the mark is missing, indexOf gives -1 and the sum 0, which the next check catches.
    const qsizetype top = bytes.indexOf(char(korumi::comment_end), korumi::comment_offset) + 1;
    ASSERT_GT(top, 0);
    const auto put16 = [](QByteArray& b, qsizetype at, int v) {
        b[at] = static_cast<char>(v & 0xFF);
        b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    struct Case {
        const char* name;
        qsizetype field;  // from the header's start; -1 changes nothing
        int value;
        const char* line;
    };
    // The fields at 4, 6 and 8 are the x start, y start and x end. The picture ends at column 60,
    // so a start of 86 gives 60 - 86 + 1 = -25, which is 65,511 in 16 bits. The last row is 76, so
    // a y start of 77 is the first that lies beyond it. The unchanged row shows that the copying
    // itself does no harm.
    const Case cases[] = {
        {"as written", -1, 0, "61×77×16"},
        {"x start after x end", 4, 60 + 26, ""},
        {"y start after y end", 6, 77, ""},
        {"wider than the line window", 8, 19999, ""},
        {"flag_a too short for the lines", 16, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray mag = bytes;
        // This field is a 32-bit offset that depends on the file, so it is copied from the field
        // at 12 and the row's value is not used. The two offsets become equal, which leaves flag_a
        // no bytes.
        if (c.field == 16) {
            mag.replace(top + 16, 4, mag.mid(top + 12, 4));  // flag_b where flag_a begins
        } else if (c.field >= 0) {
            put16(mag, top + c.field, c.value);
        }
        const QString path = work.filePath("changed.mag");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(mag);
        file.close();
        EXPECT_EQ(Picture_DataText(Mag_HeaderRead(path)), QString::fromUtf8(c.line));
    }
}

// The smaller of the two ratios scales both sides. For 640x400 in 422x220 they are 0.659 and 0.55,
// so the height decides and the width becomes 352. In 300x220 the width decides with 0.469, and
// 187.5 rounds up to 188. A ratio above 1 is not used, and a picture with an empty side gives 0x0.
TEST(PictureShow, FitKeepsSmallPicturesAndShrinksLargeOnes) {
    struct Case {
        QSize picture;
        QSize area;
        QSize image;
    };
    const Case cases[] = {
        {{100, 50}, {422, 220}, {100, 50}},    // fits: its own size
        {{100, 50}, {2000, 1500}, {100, 50}},  // never enlarged
        {{422, 220}, {422, 220}, {422, 220}},  // exactly the area
        {{640, 400}, {422, 220}, {352, 220}},  // height limits
        {{640, 400}, {300, 220}, {300, 188}},  // width limits, rounded
        {{640, 480}, {300, 1000}, {300, 225}}, {{0, 50}, {422, 220}, {0, 0}},  // nothing to scale
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Picture_Fit(c.picture, c.area), c.image)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.area.width() << "x"
            << c.area.height();
    }
}

// A full round trip: the library encodes a fixture, then the header reader and the image loader
// are each checked against the source picture.
TEST(PictureShow, MagFileDataAndPicture) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    struct Case {
        const char* fixture;
        const char* line;
    };
    const Case cases[] = {{"wizard_61x77_4bit.bmp", "61×77×16"},
                          {"rose_70x46_8bit.bmp", "70×46×256"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString mag = work.filePath(QString::fromLatin1(c.fixture) + ".mag");
        // The paths go to the library as byte strings in the file system's encoding, which is what
        // encodeName makes of a QString.
        ASSERT_TRUE(korumi::encode_mag({QFile::encodeName(Data(c.fixture)).toStdString(),
                                        QFile::encodeName(mag).toStdString(),
                                        korumi::build_header_text({"TEST", "KORUMI", ""}),
                                        QFile::encodeName(work.path()).toStdString()}));
        EXPECT_EQ(Picture_DataText(Mag_HeaderRead(mag)), QString::fromUtf8(c.line));
        const QImage shown = Mag_ImageLoad(mag);
        const QImage source(Data(c.fixture));
        // This check and the next have to stop the test, as the loop reads `shown` at every
        // position of the source and a null or smaller image has no such pixels.
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown.size(), source.size());
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                // The MAG palette fills the low bits of each level: a channel may differ
                // from the source by less than 16.
                const QRgb a = shown.pixel(x, y);
                // A level of 0x80 in the source may come back as 0x8F, a difference of 15, which
                // is the most the limit allows.
                const QRgb b = source.pixel(x, y);
                ASSERT_LT(std::abs(qRed(a) - qRed(b)), 16) << x << "," << y;
                ASSERT_LT(std::abs(qGreen(a) - qGreen(b)), 16) << x << "," << y;
                ASSERT_LT(std::abs(qBlue(a) - qBlue(b)), 16) << x << "," << y;
            }
        }
    }
    // A file that is not a MAG file: no data and no picture. The decoder's own temporary
    // files are gone afterwards.
    const QString junk = work.filePath("junk.mag");
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(100, 'J'));
    file.close();
    EXPECT_EQ(Picture_DataText(Mag_HeaderRead(junk)), QString());
    EXPECT_TRUE(Mag_ImageLoad(junk).isNull());
    EXPECT_TRUE(Mag_ImageLoad(work.filePath("missing.mag")).isNull());
}

// The preview of a BMP file shows what a conversion takes of it: the pixels the library and
// the picture layer read (a file of rows further apart than their stride included, which a
// plain BMP reader reads as other rows), compared with the MAG file the library writes of it
// with the levels kept.
TEST(PictureShow, BmpPreviewIsWhatTheConversionTakes) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // wizard_61x77_4bit.bmp with 4 more bytes after each row of 32, and biSizeImage saying so.
    QFile plain(Data("wizard_61x77_4bit.bmp"));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QByteArray source = plain.readAll();
    // Each byte goes through unsigned char first, because a plain char may be signed and bytes
    // from 0x80 up would then spread ones over the higher bits. Widening before the shift keeps
    // the top byte out of an int's sign bit.
    const auto u32 = [&](int at) {
        return static_cast<quint32>(static_cast<unsigned char>(source[at])) |
               static_cast<quint32>(static_cast<unsigned char>(source[at + 1])) << 8 |
               static_cast<quint32>(static_cast<unsigned char>(source[at + 2])) << 16 |
               static_cast<quint32>(static_cast<unsigned char>(source[at + 3])) << 24;
    };
    const auto put32 = [](QByteArray& b, int at, quint32 v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    const int off_bits = static_cast<int>(u32(10));
    // 61 pixels of 4 bits need 30.5 bytes, so 31, padded to 32.
    const int stride = 32;
    const int height = 77;
    // Headers and colour table are taken over as they are, so the pixel offset remains right and
    // only the spacing of the rows changes.
    QByteArray spaced = source.left(off_bits);
    for (int row = 0; row < height; ++row)
        spaced += source.mid(off_bits + row * stride, stride) + QByteArray(4, '\xFF');
    // A reader that steps 32 bytes a row would begin the second row in the filler and slip four
    // more bytes with each row after it. What tells of the real spacing is the image size at
    // offset 34: 36 * 77 = 2772.
    put32(spaced, 2, static_cast<quint32>(spaced.size()));
    put32(spaced, 34, static_cast<quint32>((stride + 4) * height));
    const QString spaced_name = work.filePath("spaced_rows.bmp");
    QFile out(spaced_name);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(spaced);
    // Closing writes out what QFile still buffers; the library opens the file by its name and
    // would otherwise find it incomplete.
    out.close();

    const QString files[] = {Data("wizard_61x77_4bit.bmp"), Data("rose_70x46_8bit.bmp"),
                             spaced_name};
    for (const QString& bmp : files) {
        SCOPED_TRACE(bmp.toStdString());
        const QString mag = work.filePath("preview.mag");
        korumi::EncodeOptions options;
        // With the levels kept, the pixels can be compared for equality; otherwise the palette's
        // filled low bits would make them differ by up to 15.
        options.exact_levels = true;
        ASSERT_TRUE(korumi::encode_mag(
            {QFile::encodeName(bmp).toStdString(), QFile::encodeName(mag).toStdString(),
             korumi::build_header_text({"TEST", "KORUMI", ""}),
             QFile::encodeName(work.path()).toStdString()},
            options));
        // The two images come by separate ways, one straight from the BMP file and one through the
        // encoder and decoder, so a row or colour read differently on either way shows up as a
        // differing pixel.
        const QImage shown = Bmp_ImageLoad(bmp);
        const QImage converted = Mag_ImageLoad(mag);
        ASSERT_FALSE(shown.isNull());
        ASSERT_EQ(shown.size(), converted.size());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y), converted.pixel(x, y)) << x << "," << y;
    }
    EXPECT_TRUE(Bmp_ImageLoad(work.filePath("missing.bmp")).isNull());
}
