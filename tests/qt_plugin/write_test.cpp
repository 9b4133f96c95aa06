// Writing through QImageWriter: indexed images of 16 and 256 colours and images of direct
// colours to MAG files that decode back exactly, the depth each gets, the refusals, the
// header texts and the 200-line flag.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QImageWriter>
#include <random>

#include "korumi/mag_info.hpp"
#include "plugin_support.hpp"

namespace korumi::test {
namespace {

// An indexed image of `entries` colours of random levels (low bits too) and random pixels.
QImage random_indexed(int width, int height, int entries, unsigned seed) {
    // A fixed seed repeats the same image on each run of a build, so a failure can be reproduced.
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_Indexed8);
    qt::ColourTable table;
    for (int n = 0; n < entries; ++n)
        table.append(qRgb(random() & 255, random() & 255, random() & 255));
    image.setColorTable(table);
    // The remainder keeps each index inside the table: with 17 entries the pixels run from 0 to
    // 16.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = static_cast<uchar>(random() % static_cast<unsigned>(entries));
    return image;
}

// An RGB image of exactly `colours` distinct colours, each at least once.
QImage rgb_of_colours(int colours) {
    // 37 x 11 gives 407 pixels, which is the most distinct colours this image can promise; the
    // tests ask for 257 at most.
    QImage image(37, 11, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Numbers the pixels row by row and starts again at `colours`. The low eight bits go
            // to red and the rest to green, so colours past 255 stay distinct: n = 0 gives (0, 3,
            // 77) and n = 256 gives (0, 43, 77).
            const int n = (y * image.width() + x) % colours;
            image.setPixel(x, y, qRgb(n & 255, (n >> 8) * 40 + 3, 77));
        }
    return image;
}

// A one-bit image nine pixels wide, so each row ends in a partly used byte. The fill is needed
// because a new QImage's pixels are uninitialised. The loop then sets one pixel in each of the
// five rows: x = 0, 2, 4, 6, 8 fall on y = 0, 2, 4, 1, 3.
QImage two_colour_mono() {
    QImage image(9, 5, QImage::Format_Mono);
    image.setColorTable({qRgb(1, 2, 3), qRgb(250, 251, 252)});
    image.fill(0);
    for (int x = 0; x < 9; x += 2) image.setPixel(x, x % 5, 1);
    return image;
}

// What the written bytes decode to: every pixel's colour as the image shows it.
void expect_same_colours(const QImage& image, const korumi::Picture& picture) {
    ASSERT_EQ(image.width(), static_cast<int>(picture.width));
    ASSERT_EQ(image.height(), static_cast<int>(picture.height));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Compared as colours through the palette, since an image of direct colours has no
            // indices that would fix the order of the palette's entries.
            const auto& level = picture.palette[picture.at(static_cast<std::uint32_t>(x),
                                                           static_cast<std::uint32_t>(y))];
            // qRgb gives an alpha of 255, so the image's pixel is made opaque in the same way
            // before the comparison.
            ASSERT_EQ(qRgb(level[0], level[1], level[2]), image.pixel(x, y) | 0xFF000000u)
                << "x " << x << ", y " << y;
        }
}

TEST(QtPluginWrite, IndexedImagesComeBackExactly) {
    // Table sizes on both sides of the step in depth: 2 and 16 entries fit 4 bits, 17 is the first
    // that needs 8, and 256 is the most that 8 bits can index.
    const struct {
        int entries;
        unsigned bits;
    } cases[] = {{16, 4}, {2, 4}, {17, 8}, {256, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entries);
        const QImage image = random_indexed(45, 23, c.entries, 7u + c.entries);
        const WriteOutcome written = write_image(image);
        ASSERT_TRUE(written.ok) << written.warnings.join('\n').toStdString();
        const korumi::Picture back = decoded(written.bytes);
        EXPECT_EQ(back.bits, c.bits);
        ASSERT_EQ(back.width, 45u);
        // Entries must keep their places, not just their colours. Only the image's own entries are
        // compared; with 2 entries at 4 bits, nothing is asked here of the other palette places.
        for (int n = 0; n < c.entries; ++n) {
            const QRgb level = image.color(n);
            EXPECT_EQ(back.palette[n],
                      (std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(qRed(level)),
                                                   static_cast<std::uint8_t>(qGreen(level)),
                                                   static_cast<std::uint8_t>(qBlue(level))}));
        }
        // The indices themselves must survive, so an encoder that reordered the palette would fail
        // here even if each pixel kept its colour.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ASSERT_EQ(back.at(x, y), image.pixelIndex(x, y)) << "x " << x << ", y " << y;
        // And read back through the plugin, the same image.
        const ReadOutcome read = read_image(written.bytes);
        ASSERT_TRUE(read.ok);
        expect_same(read.image, back);
    }
}

TEST(QtPluginWrite, DirectColoursTakeTheDepthTheirCountNeeds) {
    // Here the number of distinct colours sets the depth, with 16 and 17 on either side of the
    // step. The ARGB32 case comes from an opaque RGB32 image, so an alpha channel alone must not
    // lead to a refusal.
    const struct {
        QImage image;
        unsigned bits;
    } cases[] = {
        {rgb_of_colours(1), 4},
        {rgb_of_colours(16), 4},
        {rgb_of_colours(17), 8},
        {rgb_of_colours(256), 8},
        {rgb_of_colours(256).convertToFormat(QImage::Format_ARGB32), 8},
        {rgb_of_colours(16).convertToFormat(QImage::Format_RGB888), 4},
        {two_colour_mono(), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image.format());
        const WriteOutcome written = write_image(c.image);
        ASSERT_TRUE(written.ok) << written.warnings.join('\n').toStdString();
        const korumi::Picture back = decoded(written.bytes);
        EXPECT_EQ(back.bits, c.bits);
        expect_same_colours(c.image, back);
    }
}

TEST(QtPluginWrite, ImagesMagCannotHoldAreRefusedWithTheReason) {
    // Converted before the pixel is set, because RGB32 keeps no alpha. A single pixel at alpha 128
    // must be enough for the refusal.
    QImage translucent = rgb_of_colours(4).convertToFormat(QImage::Format_ARGB32);
    translucent.setPixel(2, 1, qRgba(10, 20, 30, 128));
    // The two width limits in the messages are the same 3,852 bytes a line: 7,704 pixels at 4 bits
    // or 3,852 at 8 bits. 8,000 pixels take 4,000 bytes even at 4 bits. 3,900 pixels would take
    // 1,950 bytes at 4 bits, but the 20 entries of the next image force 8 bits and so 3,900 bytes.
    QImage wide = random_indexed(8000, 2, 16, 1);  // beyond the 17 lines' window
    // 16 colours would take it, its own 20 do not.
    QImage wide_256 = random_indexed(3900, 2, 20, 2);
    QImage control = rgb_of_colours(3);
    // The literal is split because a hex escape takes in all the hex digits that follow it, and
    // "b" is one: unsplit, it would be read as \x1ab.
    control.setText(QStringLiteral("Comment"), QStringLiteral("a\x1a"
                                                              "b"));
    // A four-byte UTF-8 sequence encodes a character beyond U+FFFF, and CP932 has no code for any
    // of those.
    QImage no_cp932 = rgb_of_colours(3);
    no_cp932.setText(QStringLiteral("User"), QString::fromUtf8("\xF0\x9F\x98\x80"));
    const struct {
        QImage image;
        const char* reason;
    } cases[] = {
        {rgb_of_colours(257), "257 colours"},
        {translucent, "partial transparency"},
        {wide, "8,000 x 2 is more than this format's encoder takes: at most 7,704 pixels wide"},
        {wide_256,
         "3,900 x 2 at 256 colours is more than this format's encoder takes: at most 3,852 "
         "pixels wide at 256 colours; try 16 colours or a smaller picture"},
        {control, "\"Comment\": the text contains the byte 0x1A, which would end the comment"},
        {no_cp932, "\"User\" has characters that CP932 cannot hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        const WriteOutcome written = write_image(c.image);
        EXPECT_FALSE(written.ok);
        // A refusal must come before anything reaches the device, so not even a header may be left
        // behind.
        EXPECT_TRUE(written.bytes.isEmpty());
        // Exactly one warning is expected, and this must be an ASSERT because front() below needs
        // a non-empty list.
        ASSERT_EQ(written.warnings.size(), 1);
        EXPECT_TRUE(written.warnings.front().contains(QLatin1String(c.reason)))
            << written.warnings.front().toStdString();
    }
}

// Japanese texts in, CP932 in the file as the tool lays it out, the same texts out.
TEST(QtPluginWrite, HeaderTextsRoundTripThroughCp932) {
    QImage image = rgb_of_colours(5);
    image.setText(QStringLiteral("Machine"), QStringLiteral("PC98"));
    image.setText(QStringLiteral("User"), QString::fromUtf8("太郎"));
    image.setText(QStringLiteral("Comment"), QString::fromUtf8("春の絵 spring"));
    const WriteOutcome written = write_image(image);
    ASSERT_TRUE(written.ok);
    const QByteArray cp932_user("\x91\xbe\x98\x59");
    // The signature takes bytes 0 to 7, the machine 8 to 11 and a blank byte 12. The four bytes of
    // the name and 14 blanks fill 13 to 30, another blank is byte 31, and the comment's text runs
    // from 32 to its end mark 0x1A.
    EXPECT_TRUE(written.bytes.startsWith("MAKI02  PC98 " + cp932_user + QByteArray(14, ' ') +
                                         " \x8f\x74\x82\xcc\x8a\x47 spring\x1a"));
    const ReadOutcome read = read_image(written.bytes);
    ASSERT_TRUE(read.ok);
    for (const char* key : {"Machine", "User", "Comment"})
        EXPECT_EQ(read.image.text(QLatin1String(key)), image.text(QLatin1String(key))) << key;
}

// QImageWriter::setText() gives the header texts as well; they take the place of the
// image's own keys of the same name, and other keys go nowhere.
TEST(QtPluginWrite, TheWritersTextsGoIntoTheHeader) {
    QImage image = rgb_of_colours(5);
    image.setText(QStringLiteral("User"), QStringLiteral("IMAGE"));
    image.setText(QStringLiteral("Comment"), QStringLiteral("from the image"));
    QByteArray bytes;
    // The writer is built here because write_image takes only an image and gives no access to the
    // writer's own texts.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "mag");
    // The three keys cover the merge key by key: Machine is given by the writer alone, User by
    // both, and Comment by the image alone.
    writer.setText(QStringLiteral("Machine"), QStringLiteral("X68K"));
    writer.setText(QStringLiteral("User"), QString::fromUtf8("太郎"));
    writer.setText(QStringLiteral("Title"), QStringLiteral("not a header text"));
    ASSERT_TRUE(writer.write(image));
    const ReadOutcome read = read_image(bytes);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.image.text(QStringLiteral("Machine")), QStringLiteral("X68K"));
    EXPECT_EQ(read.image.text(QStringLiteral("User")), QString::fromUtf8("太郎"));
    EXPECT_EQ(read.image.text(QStringLiteral("Comment")), QStringLiteral("from the image"));
    // Searches the raw bytes, so the text would be found wherever in the file it had gone.
    EXPECT_EQ(bytes.indexOf("not a header text"), -1);
}

// Texts longer than their fields are cut between characters, and a user name never
// reaches into the comment.
TEST(QtPluginWrite, LongTextsAreCutAtWholeCharacters) {
    // A full-width character takes two bytes in CP932. Machine holds 4 bytes: "abc" and a
    // full-width letter would need 5, so that letter goes whole, while two full-width letters fit
    // exactly. User keeps 17 bytes: nine kana need 18, so eight stay (16 bytes), and of 18 ASCII
    // letters 17 stay.
    const struct {
        const char* key;
        const char* given;
        const char* read;
    } cases[] = {
        {"Machine", "abcＰ", "abc"},
        {"Machine", "ＰＣ９８", "ＰＣ"},
        {"User", "あいうえおかきくけ", "あいうえおかきく"},
        {"User", "ABCDEFGHIJKLMNOPQR", "ABCDEFGHIJKLMNOPQ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        QImage image = rgb_of_colours(2);
        image.setText(QLatin1String(c.key), QString::fromUtf8(c.given));
        image.setText(QStringLiteral("Comment"), QStringLiteral("memo"));
        const WriteOutcome written = write_image(image);
        ASSERT_TRUE(written.ok);
        const ReadOutcome read = read_image(written.bytes);
        ASSERT_TRUE(read.ok);
        EXPECT_EQ(read.image.text(QLatin1String(c.key)), QString::fromUtf8(c.read));
        EXPECT_EQ(read.image.text(QStringLiteral("Comment")), QStringLiteral("memo"));
    }
}

// Twice the dots across within a dot, by the rule tomag applies to a PNG's pHYs in metres.
TEST(QtPluginWrite, TwiceTheDotsAcrossSetTheTwoHundredLineFlag) {
    // Twice 2835 is 5670, so 5670 and 5669 set the flag and 5672, two dots off, does not. 7559 is
    // likewise one short of twice 3780. 2835 x 5670 is the ratio turned round and must not count.
    const struct {
        int across, down;
        bool two_hundred;
    } cases[] = {{5670, 2835, true},  {7559, 3780, true},  {5669, 2835, true},
                 {2835, 2835, false}, {2835, 5670, false}, {6500, 2835, false},
                 {5672, 2835, false}, {5900, 2835, false}, {5500, 2835, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.across);
        QImage image = rgb_of_colours(3);
        image.setDotsPerMeterX(c.across);
        image.setDotsPerMeterY(c.down);
        const WriteOutcome written = write_image(image);
        ASSERT_TRUE(written.ok);
        EXPECT_EQ(decoded(written.bytes).two_hundred_lines, c.two_hundred);
        const ReadOutcome read = read_image(written.bytes);
        ASSERT_TRUE(read.ok);
        // The file carries a flag, not the resolution, so 5669 x 2835 must come back as exactly
        // 2:1 and the comparison needs no tolerance.
        EXPECT_EQ(read.image.dotsPerMeterX() == 2 * read.image.dotsPerMeterY(), c.two_hundred);
    }
}

}  // namespace
}  // namespace korumi::test
