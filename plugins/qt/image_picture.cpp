/*
 * Carries pictures between the library's Picture and Qt's QImage. Towards a Picture, picture_of
 * first checks the size, then either copies indices and colour table or counts the distinct
 * colours of an RGBA copy, settles the depth and checks the size again at that depth. Each refusal
 * travels as a text, and an empty text means success. Towards Qt, image_of copies palette and rows
 * into an indexed image and marks 200-line pictures by their resolution.
 */
#include "image_picture.hpp"

#include <cstring>
#include <vector>

#include "korumi/mag_limits.hpp"
#include "pixel_shape.hpp"
#include "png_codec.hpp"
#include "qt_versions.hpp"
#include "true_colour.hpp"

namespace korumi::qt {
namespace {

// Why the encoder would not take the image at `bits`; empty when it would.
QString limit_problem(const QImage& image, unsigned bits, bool depth_known) {
    return QString::fromStdString(encoder_size_refusal(static_cast<std::uint32_t>(image.width()),
                                                       static_cast<std::uint32_t>(image.height()),
                                                       bits, depth_known));
}

QString indexed_picture(const QImage& source, Picture& picture) {
    // The Mono formats pack eight pixels into a byte; after the conversion each pixel has a byte
    // of its own, which the row copy below relies on.
    const QImage image = source.format() == QImage::Format_Indexed8
                             ? source
                             : source.convertToFormat(QImage::Format_Indexed8);
    if (image.isNull()) return QStringLiteral("cannot convert the image to 256 colours");
    const ColourTable table = image.colorTable();
    Picture p;
    p.width = static_cast<std::uint32_t>(image.width());
    p.height = static_cast<std::uint32_t>(image.height());
    // Entries past 256 are dropped, since a one-byte index cannot reach them. The alpha of an
    // entry is dropped too: only red, green and blue are taken.
    p.colours = static_cast<std::uint32_t>(std::min<ContainerSize>(table.size(), 256));
    for (std::uint32_t n = 0; n < p.colours; ++n) {
        const QRgb c = table[static_cast<ContainerSize>(n)];
        p.palette[n] = {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
                        static_cast<std::uint8_t>(qBlue(c))};
    }
    p.stride = p.width;
    p.pixels.resize(std::size_t{p.stride} * p.height);
    // Rows are copied one at a time because Qt pads each scan line to a multiple of 4 bytes: a row
    // 5 pixels wide takes 8 bytes in the image and 5 in the picture.
    for (std::uint32_t y = 0; y < p.height; ++y)
        std::memcpy(p.pixels.data() + std::size_t{p.stride} * y,
                    image.constScanLine(static_cast<int>(y)), p.width);
    picture = std::move(p);
    return {};
}

QString direct_picture(const QImage& source, Picture& picture) {
    // This format lays the bytes out as R, G, B, A on every platform and does not premultiply the
    // colours, so index_colours gets the plain levels.
    const QImage image = source.convertToFormat(QImage::Format_RGBA8888);
    if (image.isNull()) return QStringLiteral("cannot convert the image to RGBA");
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(rgba.data() + std::size_t{width} * 4 * y,
                    image.constScanLine(static_cast<int>(y)), std::size_t{width} * 4);
    picture::IndexedColours colours = picture::index_colours(rgba, width, height);
    if (!colours.error.empty()) return QString::fromStdString(colours.error);
    // Too many colours is not an `error` of index_colours but a separate outcome, reported with
    // the number found.
    if (!colours.fits)
        return QStringLiteral("the image has %1 colours; MAG holds at most 256")
            .arg(colours.distinct);
    picture = std::move(colours.picture);
    return {};
}

}  // namespace

QImage image_of(const Picture& picture) {
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height),
                 QImage::Format_Indexed8);
    if (image.isNull()) return image;
    ColourTable table;
    table.reserve(static_cast<ContainerSize>(picture.colours));
    for (std::uint32_t n = 0; n < picture.colours; ++n) {
        const auto& level = picture.palette[n];
        table.append(qRgb(level[0], level[1], level[2]));
    }
    image.setColorTable(table);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)),
                    picture.pixels.data() + std::size_t{picture.stride} * y, picture.width);
    if (picture.two_hundred_lines) {
        image.setDotsPerMeterX(two_hundred_lines_dots_per_metre_x);
        image.setDotsPerMeterY(lines_dots_per_metre);
    }
    return image;
}

// After a refusal `picture` may already hold the converted pixels, as the second size check comes
// after the conversion, so look at the returned text before using it.
QString picture_of(const QImage& image, Picture& picture) {
    if (image.isNull()) return QStringLiteral("the image is empty");
    // Before the colours are looked at, at the depth that takes the most; then at its own.
    if (QString why = limit_problem(image, most_permissive_bits, false); !why.isEmpty()) return why;
    // Formats without a colour table, 8-bit grey among them, take the RGBA way.
    const bool indexed = image.format() == QImage::Format_Indexed8 ||
                         image.format() == QImage::Format_Mono ||
                         image.format() == QImage::Format_MonoLSB;
    QString why = indexed ? indexed_picture(image, picture) : direct_picture(image, picture);
    if (!why.isEmpty()) return why;
    // No depth is forced, so the depth is always found.
    (void)picture::settle_depth(picture, 0);
    why = limit_problem(image, picture.bits, true);
    if (!why.isEmpty()) return why;
    picture.two_hundred_lines = two_hundred_lines_of(image);
    return {};
}

bool two_hundred_lines_of(const QImage& image) {
    const int across = image.dotsPerMeterX();
    const int down = image.dotsPerMeterY();
    // A value below zero would turn into a huge unsigned number in the casts below.
    if (across <= 0 || down <= 0) return false;
    return picture::pixels_twice_as_tall(static_cast<std::uint32_t>(across),
                                         static_cast<std::uint32_t>(down), picture::png_unit_metre);
}

}  // namespace korumi::qt
