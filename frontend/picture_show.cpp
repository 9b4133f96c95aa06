#include "picture_show.hpp"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>

#include "korumi/convert.hpp"
#include "korumi/mag_info.hpp"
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
    const QTemporaryDir work;
    if (!work.isValid()) return QImage();
    const QString bmp_path = work.filePath(QStringLiteral("preview.bmp"));
    const korumi::Result result = korumi::decode_bmp(
        {QFile::encodeName(path).toStdString(), QFile::encodeName(bmp_path).toStdString()});
    if (!result) return QImage();
    return QImage(bmp_path, "BMP");
}

}  // namespace wkaprone
