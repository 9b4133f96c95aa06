// What the file search dialog shows of a picture file: the data line "640×400×16" and,
// for the pictures it can draw, the picture fitted into the free area below the lists.
//
// The BMP header fields read (little-endian, at their offsets in the file):
//
//   off size field       meaning
//    0   2   signature   "BM"
//   18   4   width       pixels
//   22   4   height      lines; negative when the rows are stored top line first
//   28   2   bit count   bits per pixel: colours = 2 to that power
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>

namespace wkaprone {

inline constexpr int kBmpHeaderBytes = 54;  // file header (14) + information header (40)
// No Windows bitmap has more bits per pixel; a larger count is no colour count at all.
inline constexpr int kMaxBitCount = 32;

struct PictureData {
    bool readable = false;  // the header is there and says something a line can show
    bool bitmap = false;    // BMP: the "BM" signature
    std::int32_t width = 0;
    std::int32_t height = 0;  // lines, whichever way they are stored
    std::uint64_t colours = 0;
};

// The header of a BMP file from its first bytes; fewer than 54 bytes are unreadable.
PictureData Bmp_HeaderParse(const QByteArray& bytes);
PictureData Bmp_HeaderRead(const QString& path);

// The header of a MAG file: its size and 16 or 256 colours.
PictureData Mag_HeaderRead(const QString& path);

// width×height×colours in decimal with the full-width multiplication sign; empty for an
// unreadable file.
QString Picture_DataText(const PictureData& data);

// A BMP file the dialog draws: "BM", 16 or 256 colours, a picture with pixels in it.
bool Picture_Drawable(const PictureData& data);

// The size of the image that shows `picture` in `area`: its own size when it fits, else
// scaled down to the area keeping its aspect ratio; never enlarged.
QSize Picture_Fit(QSize picture, QSize area);

// The picture of a MAG file, decoded in memory through the library; a null image when
// the file cannot be decoded.
QImage Mag_ImageLoad(const QString& path);

}  // namespace wkaprone
