// Files the plugin must refuse without a crash: the library's verdict on every prefix of a
// good file is the plugin's, broken headers are refused, and a device that never ends is
// read no further than the plugin's bound.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include "korumi/mag_format.hpp"
#include "plugin_support.hpp"

namespace korumi::test {
namespace {

// The library's own answer for bytes held in memory, used as the yardstick for the plugin. The
// picture type is written with its full namespace because a plain `Picture` inside korumi::test
// means the test helpers' struct. The decoded picture is dropped; only success counts.
bool library_decodes(const QByteArray& bytes) {
    korumi::Picture picture;
    return korumi::decode_mag(
               korumi::InputSource::memory(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size())),
               picture)
        .ok();
}

QByteArray good_mag() {
    return mag_of(fixture_picture("wizard_61x77_4bit.bmp"), build_header_text({"PC98", "T", "c"}));
}

// Reads as "mag" whatever the content; the reason goes to a warning.
bool reads_as_mag(const QByteArray& bytes, QStringList* warnings = nullptr) {
    // Set up ahead of the reader so that whatever the read logs can be taken from it afterwards.
    PluginWarnings seen;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "mag");
    QImage image;
    const bool ok = reader.read(&image);
    if (warnings) *warnings = seen.taken();
    return ok;
}

TEST(QtPluginBroken, EveryPrefixIsReadOnlyWhenTheLibraryReadsIt) {
    const QByteArray mag = good_mag();
    // The bound is inclusive: the loop runs from the empty prefix to the whole file, so a cut
    // falls inside the text, the header and every section.
    for (qt::ContainerSize size = 0; size <= mag.size(); ++size) {
        const QByteArray prefix = mag.left(size);
        ASSERT_EQ(reads_as_mag(prefix), library_decodes(prefix)) << size << " bytes";
    }
    // Agreement alone would also hold if both sides refused everything; this pins that the
    // complete file is read.
    EXPECT_TRUE(reads_as_mag(mag));
}

TEST(QtPluginBroken, BrokenHeadersAreRefusedWithTheirReason) {
    const QByteArray mag = good_mag();
    // Offset of the first byte after the 0x1A that ends the comment. The binary header starts
    // here, and the patches below count from it.
    const qt::ContainerSize header = mag.indexOf('\x1a') + 1;
    // Overwrites as many bytes as it is given in a copy, so the file keeps its length and every
    // later offset stays valid.
    const auto with = [&](qt::ContainerSize at, QByteArray bytes) {
        QByteArray out = mag;
        out.replace(at, bytes.size(), bytes);
        return out;
    };
    // Each case spoils one thing, and `reason` is only a part of the expected warning. Numbers are
    // little-endian: 10 00 00 00 05 00 at +4 sets x_start to 16 and x_end to 5, and 00 00 00 7f at
    // +24 puts the pixel data at 0x7F000000, far past the end. The explicit lengths 6 and 4 are
    // needed because a QByteArray made from a bare literal stops at its first zero byte.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* reason;
    } cases[] = {
        {"empty", QByteArray(), "not a MAG file"},
        {"another magic", with(0, "MAKI01  "), "not a MAG file"},
        {"no comment end", mag.left(header - 1) + QByteArray(100, 'x'), "the comment has no end"},
        {"header cut short", mag.left(header + 31), "truncated MAG header"},
        {"x_end before x_start", with(header + 4, QByteArray("\x10\x00\x00\x00\x05\x00", 6)),
         "the format's limits"},
        {"flag_b before flag_a", with(header + 16, QByteArray(4, '\0')), "sections"},
        {"pixel data past the end", with(header + 24, QByteArray("\x00\x00\x00\x7f", 4)),
         "sections do not agree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList warnings;
        EXPECT_FALSE(reads_as_mag(c.bytes, &warnings));
        // Stops here when nothing was logged, since front() must not be called on an empty list.
        ASSERT_FALSE(warnings.isEmpty());
        EXPECT_TRUE(warnings.front().contains(QLatin1String(c.reason)))
            << warnings.front().toStdString();
    }
}

TEST(QtPluginBroken, OtherFilesAreNotTakenForMag) {
    const Bytes bmp = read_file(data_file("wizard_61x77_4bit.bmp"));
    const QByteArray other(reinterpret_cast<const char*>(bmp.data()),
                           static_cast<qt::ContainerSize>(bmp.size()));
    // Besides a BMP, two near misses of the magic: one blank short, and shifted by one byte. No
    // format is named to the reader, so detection rests on the content.
    for (const QByteArray& bytes : {other, QByteArray("MAKI02 "), QByteArray(" MAKI02  ")}) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        EXPECT_NE(QImageReader(&buffer).format(), "mag") << bytes.left(10).toStdString();
    }
}

// A pipe-like device that yields its start and then one byte without end.
class EndlessDevice : public QIODevice {
public:
    EndlessDevice(QByteArray start, char fill) : start_(std::move(start)), fill_(fill) {
        open(QIODevice::ReadOnly);
    }
    // A sequential device can't tell its size or seek, so the reader has to find its limit by
    // counting what it reads.
    bool isSequential() const override { return true; }
    qint64 given() const { return given_; }

protected:
    // Fills every request completely and never reports an end. `given_` runs on across calls, so
    // it is both the position within `start_` and the total handed out, read-ahead included.
    qint64 readData(char* data, qint64 size) override {
        for (qint64 i = 0; i < size; ++i, ++given_)
            data[i] =
                given_ < start_.size() ? start_[static_cast<qt::ContainerSize>(given_)] : fill_;
        return size;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray start_;
    char fill_;
    qint64 given_ = 0;
};

// A comment that never ends, and pixel data placed past 16 MiB of zeros.
TEST(QtPluginBroken, AnEndlessDeviceIsReadOnlyUpToTheBound) {
    QByteArray far = good_mag();
    const qt::ContainerSize header = far.indexOf('\x1a') + 1;
    // 00 00 40 01 is 0x01400000, or 20971520, as the pixel data offset: beyond the 16777216 bytes
    // of the bound, though the device would go on supplying zeros up to there.
    far.replace(header + 24, 4, QByteArray("\x00\x00\x40\x01", 4));  // 20 MiB
    const struct {
        const char* name;
        QByteArray start;
        char fill;
        const char* reason;
    } cases[] = {
        {"comment", QByteArray("MAKI02  "), 'x', "its comment does not end within the 16 MiB"},
        {"pixel data", far, '\0', "its sections reach beyond the 16 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EndlessDevice device(c.start, c.fill);
        PluginWarnings seen;
        QImageReader reader(&device, "mag");
        QImage image;
        EXPECT_FALSE(reader.read(&image));
        // Qt's own buffering may read ahead a little.
        EXPECT_LE(device.given(), (qint64{16} << 20) + (qint64{1} << 16));
        // The warnings are asked for again in the lines below, which works only while taken()
        // leaves them in place.
        ASSERT_FALSE(seen.taken().isEmpty());
        EXPECT_TRUE(seen.taken().front().contains(QLatin1String(c.reason)))
            << seen.taken().front().toStdString();
    }
}

}  // namespace
}  // namespace korumi::test
