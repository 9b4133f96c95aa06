/*
 * Reads the size and colour count from BMP and MAG headers, words them for display and works out
 * how large a picture is drawn. The header readers fill a PictureData, which Picture_DataText and
 * Picture_Drawable then judge; one left at its defaults means unreadable. The conversion verdict
 * takes a separate path: Bmp_Refusal yields an error code and Picture_RefusalText puts it into
 * words. Nothing is kept between calls.
 */
#include "picture_data.hpp"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>

#include "korumi/bmp_header.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/mag_info.hpp"

namespace wkaprone {
namespace {

constexpr std::uint64_t kMagColours16 = 16;
constexpr std::uint64_t kMagColours256 = 256;

}  // namespace

PictureData Bmp_HeaderParse(const QByteArray& bytes) {
    // The parser below is told that it has kBmpHeaderBytes bytes, so a shorter array must not
    // reach it.
    if (bytes.size() < kBmpHeaderBytes) return {};
    // The line shows the fields of any header; the signature only decides whether the
    // picture is drawn.
    const korumi::BmpHeader header = korumi::parse_bmp_header(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), kBmpHeaderBytes);
    // An OS/2 1.x header keeps its fields at other places and in other sizes: none is shown.
    if (header.kind == korumi::BmpInfoKind::os2_core) return {};
    if (header.bit_count > kMaxBitCount) return {};
    PictureData data;
    data.readable = true;
    data.bitmap = header.bf_type == korumi::bmp_signature;
    data.width = header.width;
    // A top-down bitmap stores its height negated; the picture has as many lines.
    data.height = static_cast<std::int32_t>(
        std::min<std::uint32_t>(header.lines(), std::numeric_limits<std::int32_t>::max()));
    // 4 bits give 16 colours, 8 give 256 and 24 give 16,777,216. The kMaxBitCount check above
    // keeps the shift within the 64-bit type; 32 bits would already overflow a 32-bit one.
    data.colours = std::uint64_t{1} << header.bit_count;
    return data;
}

// A file that cannot be opened gives the same unreadable result as one that is too short.
PictureData Bmp_HeaderRead(const QString& path) {
    QFile file(path);
    PictureData data;
    if (file.open(QIODevice::ReadOnly)) data = Bmp_HeaderParse(file.read(kBmpHeaderBytes));
    return data;
}

korumi::Error Bmp_Refusal(const QString& path) {
    korumi::BmpInfo info;
    const korumi::Result read = korumi::read_bmp_info(QFile::encodeName(path).toStdString(), info);
    // A failed read reports its own error; only after a successful one does info hold the verdict
    // on converting.
    return read ? info.convertible.error() : read.error();
}

PictureData Mag_HeaderRead(const QString& path) {
    korumi::MagInfo info;
    if (!korumi::read_mag_info(QFile::encodeName(path).toStdString(), info)) return {};
    if (!info.decodable) return {};
    // The bitmap flag stays false for a MAG file, so Picture_Drawable refuses it even with 16 or
    // 256 colours.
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

QString Picture_RefusalText(korumi::Error refusal) {
    using korumi::Error;
    // QT_TRANSLATE_NOOP only marks the literal for extraction and leaves it as it is. Its context
    // must stay the same "PictureData" that the translate call at the end uses, or the lookup
    // finds nothing and the Japanese text is shown.
    const char* rule = nullptr;
    switch (refusal) {
        case Error::none:
            return QString();
        case Error::not_a_bmp:
            rule = QT_TRANSLATE_NOOP("PictureData", "BMP形式でない");
            break;
        case Error::os2_bmp:
            rule = QT_TRANSLATE_NOOP("PictureData", "OS/2形式");
            break;
        case Error::unsupported_bmp_header:
            rule = QT_TRANSLATE_NOOP("PictureData", "未対応のヘッダ");
            break;
        case Error::compressed_bmp:
            rule = QT_TRANSLATE_NOOP("PictureData", "圧縮形式");
            break;
        case Error::unsupported_depth:
            rule = QT_TRANSLATE_NOOP("PictureData", "16/256色以外");
            break;
        case Error::bad_dimensions:
            rule = QT_TRANSLATE_NOOP("PictureData", "幅か高さが0");
            break;
        case Error::too_large:
        case Error::colour_table_too_large:
            rule = QT_TRANSLATE_NOOP("PictureData", "大きすぎる");
            break;
        case Error::top_down_bmp:
            rule = QT_TRANSLATE_NOOP("PictureData", "上下逆の行順");
            break;
        case Error::truncated_bmp:
            rule = QT_TRANSLATE_NOOP("PictureData", "ファイルが短い");
            break;
        // Errors without a wording of their own end here, so a newly added code still gives a
        // note.
        default:
            rule = QT_TRANSLATE_NOOP("PictureData", "読み込めない");
            break;
    }
    // The rules are marked for the translation catalogue and translated here.
    return QCoreApplication::translate("PictureData", "コンバート不可") + QChar('\n') +
           QCoreApplication::translate("PictureData", rule);
}

bool Picture_Drawable(const PictureData& data) {
    return data.readable && data.bitmap && (data.colours == 16 || data.colours == 256) &&
           data.width > 0 && data.height > 0;
}

QSize Picture_Fit(QSize picture, QSize area) {
    // Both sides are divisors below, so an empty picture returns early.
    if (picture.width() <= 0 || picture.height() <= 0) return QSize(0, 0);
    const double fx = static_cast<double>(area.width()) / picture.width();
    const double fy = static_cast<double>(area.height()) / picture.height();
    double width = 0;
    double height = 0;
    // The smaller factor belongs to the tighter side. That side is set first and the other follows
    // from the ratio, so both fit. For 640×400 in 320×100 the factors are 0.5 and 0.25: the height
    // becomes 100 and the width 100 / 400 * 640 = 160. For 100×50 in the same area both factors
    // exceed 1, and the picture keeps its size.
    if (fx < fy) {
        width = fx > 1 ? picture.width() : area.width();
        height = width / picture.width() * picture.height();
    } else {
        height = fy > 1 ? picture.height() : area.height();
        width = height / picture.height() * picture.width();
    }
    return QSize(static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
}

}  // namespace wkaprone
