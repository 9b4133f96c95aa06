#include "picture_show.hpp"

#include <QFile>
#include <QList>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "korumi/mag_info.hpp"
#include "korumi/picture.hpp"
#include "module.hpp"

namespace wkaprone {
namespace {

constexpr int kWidthOffset = 18;
constexpr int kHeightOffset = 22;
constexpr int kBitCountOffset = 28;
constexpr std::uint64_t kMagColours16 = 16;
constexpr std::uint64_t kMagColours256 = 256;

std::string_view Field(const QByteArray& bytes, int offset, int size) {
    return std::string_view(bytes.constData() + offset, static_cast<std::size_t>(size));
}

}  // namespace

PictureData Bmp_HeaderParse(const QByteArray& bytes) {
    PictureData data;
    if (bytes.size() < kBmpHeaderBytes) return data;
    const int bits = static_cast<std::uint16_t>(Bytes_ToInt(Field(bytes, kBitCountOffset, 2)));
    if (bits > kMaxBitCount) return data;
    data.readable = true;
    data.bitmap = bytes.startsWith("BM");
    data.width = Bytes_ToLong(Field(bytes, kWidthOffset, 4));
    // A top-down bitmap stores its height negated; the picture has as many lines.
    const std::int32_t height = Bytes_ToLong(Field(bytes, kHeightOffset, 4));
    data.height = height == INT32_MIN ? INT32_MAX : std::abs(height);
    data.colours = std::uint64_t{1} << bits;
    return data;
}

PictureData Bmp_HeaderRead(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return Bmp_HeaderParse(file.read(kBmpHeaderBytes));
}

PictureData Mag_HeaderRead(const QString& path) {
    korumi::MagInfo info;
    if (!korumi::read_mag_info(QFile::encodeName(path).toStdString(), info)) return {};
    PictureData data;
    data.readable = true;
    data.width = info.header.width();
    data.height = info.header.height();
    data.colours = info.header.colours_256() ? kMagColours256 : kMagColours16;
    return data;
}

QString Picture_DataText(const PictureData& data) {
    if (!data.readable) return QString();
    const QChar times(u'×');
    return QString::number(data.width) + times + QString::number(data.height) + times +
           QString::number(data.colours);
}

bool Picture_Drawable(const PictureData& data) {
    return data.readable && data.bitmap && (data.colours == 16 || data.colours == 256) &&
           data.width > 0 && data.height > 0;
}

QSize Picture_Fit(QSize picture, QSize area) {
    if (picture.width() <= 0 || picture.height() <= 0) return QSize(0, 0);
    const double fx = static_cast<double>(area.width()) / picture.width();
    const double fy = static_cast<double>(area.height()) / picture.height();
    double width = 0;
    double height = 0;
    if (fx < fy) {
        width = fx > 1 ? picture.width() : area.width();
        height = width / picture.width() * picture.height();
    } else {
        height = fy > 1 ? picture.height() : area.height();
        width = height / picture.height() * picture.width();
    }
    return QSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

QImage Mag_ImageLoad(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QImage();
    // Read through the open file: only the sections are held, never the whole file.
    korumi::Picture picture;
    if (!korumi::decode_mag(korumi::InputSource::descriptor(file.handle()), picture))
        return QImage();
    QImage image(static_cast<int>(picture.width), static_cast<int>(picture.height),
                 QImage::Format_Indexed8);
    if (image.isNull()) return QImage();
    QList<QRgb> colours;
    for (std::uint32_t n = 0; n < (1u << picture.bits); ++n)
        colours.append(qRgb(picture.palette[n][0], picture.palette[n][1], picture.palette[n][2]));
    image.setColorTable(colours);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        std::memcpy(image.scanLine(static_cast<int>(y)),
                    picture.pixels.data() + std::size_t{picture.stride} * y, picture.width);
    return image;
}

}  // namespace wkaprone
