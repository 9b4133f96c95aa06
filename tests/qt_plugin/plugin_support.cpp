/*
 * Sets two routes to the same pixels side by side: MAG bytes encoded and decoded by the library
 * itself, and the same format read and written by Qt over in-memory buffers. expect_same compares
 * the two. Warnings are gathered by a process-wide message handler, which a PluginWarnings object
 * installs and its destructor takes out again; write_image keeps one alive for the length of a
 * write. The list and the saved handler are globals, so two such objects must not live at once:
 * the second would save take_message as its own predecessor.
 */
#include "plugin_support.hpp"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QMutexLocker>
#include <vector>

namespace korumi::test {
namespace {

QMutex warnings_lock;
QStringList warnings_seen;
QtMessageHandler previous_handler = nullptr;

// Qt may call a message handler from whichever thread logs, hence the lock around the list. The
// category is tested for null first, then compared by its text, not its pointer. Messages of the
// plugin's category are kept and not passed on; the others go to the handler that was there
// before.
void take_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (context.category && QByteArray(context.category) == "korumi.mag") {
        QMutexLocker lock(&warnings_lock);
        warnings_seen.append(text);
        return;
    }
    if (previous_handler) previous_handler(type, context, text);
}

}  // namespace

QByteArray mag_of(const korumi::Picture& picture, const std::string& header_text) {
    std::vector<std::uint8_t> mag;
    korumi::OutputSink sink = korumi::OutputSink::memory(mag);
    const korumi::Result r = korumi::encode_mag(picture, header_text, sink, {true});
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and this
    // function must return one.
    EXPECT_TRUE(r.ok()) << r.message();
    // This constructor copies the bytes, so the result outlives the local vector.
    return QByteArray(reinterpret_cast<const char*>(mag.data()),
                      static_cast<qt::ContainerSize>(mag.size()));
}

korumi::Picture fixture_picture(const std::string& name) {
    const Bytes bmp = read_file(data_file(name));
    korumi::Picture picture;
    const korumi::Result r =
        korumi::read_bmp(korumi::InputSource::memory(bmp.data(), bmp.size()), picture);
    EXPECT_TRUE(r.ok()) << name << ": " << r.message();
    return picture;
}

korumi::Picture decoded(const QByteArray& mag) {
    korumi::Picture picture;
    const korumi::Result r = korumi::decode_mag(
        korumi::InputSource::memory(reinterpret_cast<const std::uint8_t*>(mag.constData()),
                                    static_cast<std::size_t>(mag.size())),
        picture);
    EXPECT_TRUE(r.ok()) << r.message();
    return picture;
}

ReadOutcome read_image(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    ReadOutcome out;
    out.format = reader.format();
    out.ok = reader.read(&out.image);
    return out;
}

WriteOutcome write_image(const QImage& image) {
    WriteOutcome out;
    PluginWarnings warnings;
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "mag");
    out.ok = writer.write(image);
    out.warnings = warnings.taken();
    return out;
}

PluginWarnings::PluginWarnings() {
    QMutexLocker lock(&warnings_lock);
    warnings_seen.clear();
    // Installed after the list is emptied, so a warning from an earlier object's lifetime is not
    // counted here.
    previous_handler = qInstallMessageHandler(take_message);
}

PluginWarnings::~PluginWarnings() {
    qInstallMessageHandler(previous_handler);
}

QStringList PluginWarnings::taken() const {
    QMutexLocker lock(&warnings_lock);
    return warnings_seen;
}

void expect_same(const QImage& image, const korumi::Picture& picture) {
    // The format and sizes are asserted first because the loops below index the colour table and
    // the scan lines by the picture's sizes.
    ASSERT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.width(), static_cast<int>(picture.width));
    ASSERT_EQ(image.height(), static_cast<int>(picture.height));
    const qt::ColourTable table = image.colorTable();
    ASSERT_EQ(table.size(), static_cast<qt::ContainerSize>(picture.colours));
    for (std::uint32_t n = 0; n < picture.colours; ++n) {
        const auto& level = picture.palette[n];
        EXPECT_EQ(table[n], qRgba(level[0], level[1], level[2], 255)) << "entry " << n;
    }
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Indexed8 stores one byte per pixel, so the line's bytes are the palette indices
        // themselves.
        const uchar* line = image.constScanLine(static_cast<int>(y));
        for (std::uint32_t x = 0; x < picture.width; ++x)
            ASSERT_EQ(line[x], picture.at(x, y)) << "x " << x << ", y " << y;
    }
}

}  // namespace korumi::test
