// Helpers of the plugin tests: MAG bytes made by the library, images read and written
// through Qt's reader and writer in memory, and the warnings the plugin gives.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <string>

#include "korumi/picture.hpp"
#include "qt_versions.hpp"
#include "test_support.hpp"

namespace korumi::test {

// The MAG file the library writes of a picture, levels kept.
QByteArray mag_of(const korumi::Picture& picture, const std::string& header_text);
// A BMP fixture of tests/data as a picture of the library.
korumi::Picture fixture_picture(const std::string& name);
// The library's decode of MAG bytes; fails the test when it refuses them.
korumi::Picture decoded(const QByteArray& mag);

struct ReadOutcome {
    bool ok = false;
    QImage image;
    QByteArray format;  // what the reader found the bytes to be
};
// Through QImageReader from a buffer, the format found by the content.
ReadOutcome read_image(const QByteArray& bytes);

struct WriteOutcome {
    bool ok = false;
    QByteArray bytes;
    QStringList warnings;  // of the category korumi.mag
};
// Through QImageWriter into a buffer, as "mag".
WriteOutcome write_image(const QImage& image);

// The warnings of the category korumi.mag while it lives.
class PluginWarnings {
public:
    PluginWarnings();
    ~PluginWarnings();
    PluginWarnings(const PluginWarnings&) = delete;
    PluginWarnings& operator=(const PluginWarnings&) = delete;
    QStringList taken() const;
};

// The image's pixels and colour table equal the picture's indices and levels.
void expect_same(const QImage& image, const korumi::Picture& picture);

}  // namespace korumi::test
