// Header texts whose bytes their Unicode text cannot give back: bytes that are no CP932
// and the codes CP932 has twice for one character. Read and written back through Qt's
// reader and writer, such a header comes back byte for byte; a text changed since it was
// read is written as any other text, or refused with the reason.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include "korumi/mag_format.hpp"
#include "plugin_support.hpp"

namespace korumi::test {
namespace {

// The preamble up to and with the 0x1A that ends the comment.
QByteArray header_of(const QByteArray& mag) {
    return mag.left(mag.indexOf('\x1a') + 1);
}

QByteArray mag_with(const std::string& machine, const std::string& user,
                    const std::string& comment) {
    static const korumi::Picture picture = fixture_picture("wizard_61x77_4bit.bmp");
    return mag_of(picture, build_header_text({machine, user, comment}));
}

QImage small_image() {
    QImage image(8, 2, QImage::Format_Indexed8);
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    return image;
}

const struct {
    const char* name;
    std::string machine, user, comment;
} odd_headers[] = {
    {"0x80 in the machine code", "PC\x80", "T", "memo"},
    {"0xA0 in the user name", "PC98", "\xa0USER", "c"},
    {"0xFD to 0xFF in the comment", "PC98", "T", "a\xfd\xfe\xff"},
    {"a lead byte at the comment's end", "PC98", "T", "memo\x81"},
    {"a lead byte at the end of each field", "X\x9f", "ABCDEFGHIJKLMNOP\xe0", "\xfc"},
    {"a lead byte before a blank and before 0x7F", "PC98", "T", "\x81 x\x82\x7f\x81"},
    {"codes CP932 has twice", "\x87\x90", "\xed\x40", "\xed\x40 \x87\x90 \xfa\x40"},
    {"all at once", "\xff\xfe", "\x80\xa0\x9f", "first\r\nsecond \xfd\x81\x20"},
};

TEST(QtPluginHeaderBytes, ReadAndWrittenBackTheHeaderIsTheSame) {
    for (const auto& c : odd_headers) {
        SCOPED_TRACE(c.name);
        const QByteArray mag = mag_with(c.machine, c.user, c.comment);
        const ReadOutcome read = read_image(mag);
        ASSERT_TRUE(read.ok);
        const WriteOutcome written = write_image(read.image);
        ASSERT_TRUE(written.ok) << written.warnings.join('\n').toStdString();
        EXPECT_EQ(header_of(written.bytes).toHex().toStdString(),
                  header_of(mag).toHex().toStdString());
    }
}

// Through Qt's texts before the pixels: QImageReader::text() of every key into
// QImageWriter::setText(), which both put each text on one line.
TEST(QtPluginHeaderBytes, TheReadersTextsGiveTheSameHeaderToTheWriter) {
    for (const auto& c : odd_headers) {
        SCOPED_TRACE(c.name);
        const QByteArray mag = mag_with(c.machine, c.user, c.comment);
        QBuffer in;
        in.setData(mag);
        in.open(QIODevice::ReadOnly);
        QImageReader reader(&in, "mag");
        QByteArray bytes;
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "mag");
        for (const QString& key : reader.textKeys()) writer.setText(key, reader.text(key));
        ASSERT_TRUE(writer.write(small_image()));
        EXPECT_EQ(header_of(bytes).toHex().toStdString(), header_of(mag).toHex().toStdString());
    }
}

// The Unicode texts read as they always did; the bytes come beside them, only where the
// text cannot give them back.
TEST(QtPluginHeaderBytes, BytesKeysStandBesideTheTextsOnlyWhereNeeded) {
    const ReadOutcome odd = read_image(mag_with("PC98", "\x87\x90", "a\xfd\x81 b"));
    ASSERT_TRUE(odd.ok);
    EXPECT_EQ(odd.image.text(QStringLiteral("User")), QString::fromUtf8("≒"));
    EXPECT_EQ(odd.image.text(QStringLiteral("UserBytes")), QStringLiteral("8790"));
    EXPECT_EQ(odd.image.text(QStringLiteral("Comment")), QString::fromUtf8("a\uFFFD\uFFFDb"));
    EXPECT_EQ(odd.image.text(QStringLiteral("CommentBytes")), QStringLiteral("61fd812062"));
    EXPECT_EQ(odd.image.text(QStringLiteral("MachineBytes")), QString());

    const ReadOutcome plain = read_image(mag_with("PC98", "\x91\xbe\x98\x59", "\x82\xa0 memo"));
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.image.textKeys(),
              (QStringList{QStringLiteral("Comment"), QStringLiteral("Machine"),
                           QStringLiteral("User")}));
}

// A text changed after it was read no longer takes the bytes it was read from: a text
// CP932 holds is written as it is, one that it does not hold is refused, and so is a
// text whose bytes key is no hex of its bytes.
TEST(QtPluginHeaderBytes, AChangedTextIsWrittenAsItIsOrRefused) {
    const ReadOutcome read = read_image(mag_with("PC98", "T",
                                                 "a\xff"
                                                 "b"));
    ASSERT_TRUE(read.ok);
    const QString as_read = read.image.text(QStringLiteral("Comment"));
    const QString not_held = QStringLiteral(
        "\"Comment\" has characters that CP932 cannot hold (\"CommentBytes\" "
        "does not hold this text's bytes)");
    const struct {
        const char* name;
        QString comment;
        QString bytes_key;    // null: as read
        const char* written;  // the comment written, or null when refused
    } cases[] = {
        {"new text", QStringLiteral("new"), {}, "new"},
        {"bytes of the new text", QStringLiteral("new"), QStringLiteral("6e6577"), "new"},
        {"another unknown byte", as_read + QChar(0xFFFD), {}, nullptr},
        {"odd hex digits", as_read, QStringLiteral("61ff6"), nullptr},
        {"no hex", as_read, QStringLiteral("61xx62"), nullptr},
        {"another text's bytes", as_read, QStringLiteral("61fe"), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = read.image;
        image.setText(QStringLiteral("Comment"), c.comment);
        if (!c.bytes_key.isNull()) image.setText(QStringLiteral("CommentBytes"), c.bytes_key);
        const WriteOutcome written = write_image(image);
        if (c.written) {
            ASSERT_TRUE(written.ok) << written.warnings.join('\n').toStdString();
            EXPECT_EQ(
                header_of(written.bytes),
                QByteArray::fromStdString(build_header_text({"PC98", "T", c.written}) + "\x1a"));
            continue;
        }
        EXPECT_FALSE(written.ok);
        EXPECT_TRUE(written.bytes.isEmpty());
        ASSERT_EQ(written.warnings.size(), 1);
        EXPECT_TRUE(written.warnings.front().contains(not_held))
            << written.warnings.front().toStdString();
    }
}

// Another program's user name whose last lead byte takes the 0x1A after it along: the text
// shows U+FFFD, the bytes hold the 0x1A, and the header cannot hold them.
TEST(QtPluginHeaderBytes, KeptBytesThatWouldEndTheCommentAreRefusedWithTheReason) {
    const std::string text = std::string("MAKI02  PC98 AB\x83\x1a") + std::string(13, ' ') + " c";
    const ReadOutcome read = read_image(mag_of(fixture_picture("wizard_61x77_4bit.bmp"), text));
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.image.text(QStringLiteral("User")), QString::fromUtf8("AB\uFFFD"));
    const WriteOutcome written = write_image(read.image);
    EXPECT_FALSE(written.ok);
    ASSERT_EQ(written.warnings.size(), 1);
    EXPECT_TRUE(written.warnings.front().contains(
        QLatin1String("the bytes of the text \"User\" (\"UserBytes\") hold 0x1A")))
        << written.warnings.front().toStdString();
}

}  // namespace
}  // namespace korumi::test
