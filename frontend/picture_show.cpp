#include "picture_show.hpp"

#include <QFile>
#include <QList>
#include <cstring>
#include <limits>

#include "korumi/picture.hpp"
#include "picture_input.hpp"

namespace wkaprone {

namespace {

// The picture as an indexed image with its palette. A 200-line picture's pixels are twice
// as tall as wide: each of its lines is shown twice, as its screen shows it.
QImage Picture_Image(const korumi::Picture& picture) {
    const std::uint32_t repeat = picture.two_hundred_lines ? 2 : 1;
    const std::uint64_t height = std::uint64_t{picture.height} * repeat;
    if (height > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return QImage();
    QImage image(static_cast<int>(picture.width), static_cast<int>(height),
                 QImage::Format_Indexed8);
    if (image.isNull()) return QImage();
    QList<QRgb> colours;
    for (std::uint32_t n = 0; n < (1u << picture.bits); ++n)
        colours.append(qRgb(picture.palette[n][0], picture.palette[n][1], picture.palette[n][2]));
    image.setColorTable(colours);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t copy = 0; copy < repeat; ++copy)
            std::memcpy(image.scanLine(static_cast<int>(y * repeat + copy)),
                        picture.pixels.data() + std::size_t{picture.stride} * y, picture.width);
    return image;
}

}  // namespace

QImage Mag_ImageLoad(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    // Read through the open file: only the sections are held, never the whole file.
    korumi::Picture picture;
    if (!korumi::decode_mag(korumi::InputSource::descriptor(file.handle()), picture))
        return QImage();
    return Picture_Image(picture);
}

QImage Bmp_ImageLoad(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kBmpPreviewBytes) return QImage();
    const QByteArray bytes = file.readAll();
    const korumi::picture::PictureInput input =
        korumi::picture::picture_of_bmp(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                        static_cast<std::size_t>(bytes.size()), {});
    if (input.kind != korumi::picture::PictureInput::Kind::picture) return QImage();
    return Picture_Image(input.picture);
}

}  // namespace wkaprone
