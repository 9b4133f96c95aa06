// Any bytes through the Qt plugin's handler, from a QBuffer as Qt hands it a file. The
// handler must take exactly what the library's decoder takes, give a reason for every
// refusal, and every image it reads must be written back by it (with its header texts, or
// without them when they have no place in a MAG file) to a MAG file that reads back to the
// same indices and colours, and whose header reads and writes back unchanged from then on.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QLoggingCategory>
#include <cstdint>
#include <cstring>

#include "fuzz_support.hpp"
#include "korumi/picture.hpp"
#include "mag_handler.hpp"

namespace {

using korumi::fuzz::fail;
using korumi::qt::MagHandler;

bool read_with_handler(const QByteArray& bytes, QImage& image, QString* why = nullptr) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    MagHandler handler;
    handler.setDevice(&buffer);
    const bool ok = handler.read(&image);
    if (!ok && handler.errorString().isEmpty()) fail("a refused file has its reason");
    if (why) *why = handler.errorString();
    return ok;
}

bool write_with_handler(const QImage& image, QByteArray& bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    MagHandler handler;
    handler.setDevice(&buffer);
    const bool ok = handler.write(image);
    if (!ok && handler.errorString().isEmpty()) fail("a refused image has its reason");
    return ok;
}

void expect_same_look(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || b.format() != QImage::Format_Indexed8)
        fail("the written image reads back at its size, indexed");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixelIndex(x, y) != b.pixelIndex(x, y) || a.pixel(x, y) != b.pixel(x, y))
                fail("the written image reads back with the same indices and colours");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reasons are checked through errorString(); their warnings would only fill the log.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("korumi.mag.warning=false"));
        return true;
    }();
    (void)quiet;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QImage image;
    const bool read = read_with_handler(bytes, image);
    korumi::Picture picture;
    const bool decoded = korumi::decode_mag(korumi::InputSource::memory(data, size), picture).ok();
    if (read != decoded) fail("the handler takes what the decoder takes");
    if (!read || image.width() > 256 || image.height() > 256) return 0;

    QByteArray written;
    if (!write_with_handler(image, written)) {
        // Bytes that are no CP932 go back by their bytes keys: only a 0x1A in the machine
        // code or the user name (bytes 8 to 29) refuses, as a reader may take it for the
        // comment's end.
        if (std::memchr(data + 8, 0x1A, 22) == nullptr)
            fail("a decoded image writes back with its header texts");
        for (const char* key : {"Machine", "User", "Comment"}) image.setText(key, QString());
        if (!write_with_handler(image, written)) fail("a decoded image writes back");
    }
    QImage back;
    if (!read_with_handler(written, back)) fail("the written MAG file reads back");
    expect_same_look(image, back);
    // Once written by the plugin, a header reads and writes back byte for byte.
    QByteArray again;
    if (!write_with_handler(back, again)) fail("a written image writes back");
    if (again.left(again.indexOf('\x1a')) != written.left(written.indexOf('\x1a')))
        fail("a header written once reads and writes back unchanged");
    return 0;
}
