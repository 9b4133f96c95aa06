// Reading through QImageReader: pictures and colour tables as the library decodes the
// same bytes, the size before the pixels, the header texts and the 200-line resolution.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <filesystem>

#include "korumi/mag_format.hpp"
#include "plugin_support.hpp"

namespace korumi::test {
namespace {

TEST(QtPluginRead, FormatIsListedWithItsMimeType) {
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("mag"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("image/x-mag"));
}

// Fixtures of 16 and 256 colours, odd sizes among them, through the library's encoder.
TEST(QtPluginRead, PixelsAndColourTableAreTheLibrarysDecode) {
    for (const char* name : {"wizard_61x77_4bit.bmp", "rose_70x46_8bit.bmp",
                             "logo_160x120_4bit.bmp", "gradient_181x181_8bit.bmp"}) {
        SCOPED_TRACE(name);
        const QByteArray mag = mag_of(fixture_picture(name), build_header_text({"PC98", "T", ""}));
        const ReadOutcome read = read_image(mag);
        EXPECT_EQ(read.format, "mag");
        ASSERT_TRUE(read.ok);
        expect_same(read.image, decoded(mag));
    }
}

// MAG files of the committed corpus.
TEST(QtPluginRead, CorpusFilesDecodeAsTheLibraryDecodesThem) {
    const std::filesystem::path dir = std::filesystem::path(KORUMI_FUZZ_CORPUS) / "decode";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        const Bytes bytes = read_file(entry.path().string());
        const QByteArray mag(reinterpret_cast<const char*>(bytes.data()),
                             static_cast<qt::ContainerSize>(bytes.size()));
        const ReadOutcome read = read_image(mag);
        ASSERT_TRUE(read.ok);
        expect_same(read.image, decoded(mag));
        // The whole comment (ASCII in these files), without the blanks before it.
        const auto start = static_cast<qt::ContainerSize>(comment_offset);
        QByteArray comment = mag.mid(start, mag.indexOf('\x1a', start) - start);
        while (comment.startsWith(' ')) comment.remove(0, 1);
        EXPECT_EQ(read.image.text(QStringLiteral("Comment")), QString::fromLatin1(comment));
        ++files;
    }
    EXPECT_GT(files, 0);
}

TEST(QtPluginRead, SizeAndFormatAreKnownBeforeThePixels) {
    const QByteArray mag =
        mag_of(fixture_picture("wizard_61x77_4bit.bmp"), build_header_text({"PC98", "T", ""}));
    QBuffer buffer;
    buffer.setData(mag);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "mag");
    EXPECT_EQ(reader.size(), QSize(61, 77));
    EXPECT_EQ(reader.imageFormat(), QImage::Format_Indexed8);
    QImage image;
    ASSERT_TRUE(reader.read(&image));
    EXPECT_EQ(image.size(), QSize(61, 77));
}

// The texts as another program lays them out (the user name right at byte 12, the comment
// at byte 30) and as this system does (a blank before each), in CP932; a comment longer
// than the library's description of a file keeps (comment_keep) comes whole.
TEST(QtPluginRead, HeaderTextsAreDecodedFromCp932) {
    korumi::Picture picture = fixture_picture("rose_70x46_8bit.bmp");
    const struct {
        std::string text;
        std::string machine, user, comment;
    } cases[] = {
        {build_header_text({"PC98", "\x91\xbe\x98\x59", "\x82\xa0 memo"}), "PC98", "太郎",
         "あ memo"},
        {std::string("MAKI02  X1  ") + "NAME              " + "comment", "X1", "NAME", "comment"},
        {std::string("MAKI02  ") + std::string(22, ' '), "", "", ""},
        {build_header_text({"PC98", "T", std::string(5000, 'c')}), "PC98", "T",
         std::string(5000, 'c')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const ReadOutcome read = read_image(mag_of(picture, c.text));
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.image.text(QStringLiteral("Machine")), QString::fromStdString(c.machine));
        EXPECT_EQ(read.image.text(QStringLiteral("User")), QString::fromStdString(c.user));
        EXPECT_EQ(read.image.text(QStringLiteral("Comment")), QString::fromStdString(c.comment));
    }
}

// The texts come before the pixels too, through QImageReader::text() (Qt's Description:
// each text on one line there), and a comment of several lines comes whole with the image.
TEST(QtPluginRead, HeaderTextsAreKnownBeforeThePixels) {
    const QByteArray mag =
        mag_of(fixture_picture("wizard_61x77_4bit.bmp"),
               build_header_text({"PC98", "\x91\xbe\x98\x59", "first line\r\nsecond line"}));
    QBuffer buffer;
    buffer.setData(mag);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "mag");
    EXPECT_EQ(reader.text(QStringLiteral("Machine")), QStringLiteral("PC98"));
    EXPECT_EQ(reader.text(QStringLiteral("User")), QString::fromUtf8("太郎"));
    EXPECT_EQ(reader.text(QStringLiteral("Comment")), QStringLiteral("first line second line"));
    QImage image;
    ASSERT_TRUE(reader.read(&image));
    EXPECT_EQ(image.text(QStringLiteral("Comment")), QStringLiteral("first line\r\nsecond line"));
    EXPECT_EQ(image.text(QStringLiteral("User")), QString::fromUtf8("太郎"));
}

// Stored lines as they are, the shape in the resolution: 2:1 for 200 lines only.
TEST(QtPluginRead, TwoHundredLinesShowInTheDotsPerMetre) {
    for (const bool two_hundred : {false, true}) {
        SCOPED_TRACE(two_hundred);
        korumi::Picture picture = fixture_picture("logo_160x120_4bit.bmp");
        picture.two_hundred_lines = two_hundred;
        const QByteArray mag = mag_of(picture, build_header_text({"PC98", "T", ""}));
        const ReadOutcome read = read_image(mag);
        ASSERT_TRUE(read.ok);
        expect_same(read.image, decoded(mag));
        const int x = read.image.dotsPerMeterX();
        const int y = read.image.dotsPerMeterY();
        if (two_hundred)
            EXPECT_EQ(x, 2 * y);
        else
            EXPECT_EQ(x, y);
    }
}

}  // namespace
}  // namespace korumi::test
