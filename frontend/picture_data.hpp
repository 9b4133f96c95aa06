// What the file search dialog shows of a picture file without drawing it: the data line
// "640×400×16", whether the picture can be drawn, and the size it is drawn at in the
// free area below the lists.
//
// Of a BMP file the line shows the width, the lines (however the rows are stored) and
// 2 to the power of the bits per pixel, as the library's parse_bmp_header reads them from
// the first 54 bytes; the "BM" signature decides only whether the picture is drawn. Under
// the numbers the line says briefly why a BMP file cannot be converted: the library's check
// of the file before a run. Of a MAG file it shows the numbers only when the decoder takes
// its header: an end before its start would show a size of 65,511 pixels that no picture
// has.
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <cstdint>

#include "korumi/bmp_format.hpp"
#include "korumi/error.hpp"

namespace wkaprone {

// The file header and the information header.
inline constexpr int kBmpHeaderBytes = static_cast<int>(korumi::bmp_header_size);
// No Windows bitmap has more bits per pixel; a larger count is no colour count at all.
inline constexpr int kMaxBitCount = 32;

struct PictureData {
    bool readable = false;  // the header is there and says something a line can show
    bool bitmap = false;    // BMP: the "BM" signature
    std::int32_t width = 0;
    std::int32_t height = 0;  // lines, whichever way they are stored
    std::uint64_t colours = 0;
    // BMP: the rule of the conversion's check that the file breaks; none when it converts.
    korumi::Error refusal = korumi::Error::none;
};

// The header of a BMP file from its first bytes; fewer than 54 bytes, and the header of
// an OS/2 bitmap (whose fields lie elsewhere), are unreadable.
PictureData Bmp_HeaderParse(const QByteArray& bytes);
// The header of the file (the search dialog asks RunSource_Refusal for the verdict).
PictureData Bmp_HeaderRead(const QString& path);

// Whether the library converts the BMP file, as it checks it before a run (the header,
// the rows within the file): none, or the rule the file breaks.
korumi::Error Bmp_Refusal(const QString& path);

// The header of a MAG file: its size and 16 or 256 colours; unreadable when the decoder
// refuses the header.
PictureData Mag_HeaderRead(const QString& path);

// width×height×colours in decimal with the full-width multiplication sign; empty for an
// unreadable file.
QString Picture_DataText(const PictureData& data);

// The note under the numbers of a file the conversion refuses: "コンバート不可" and on a
// line of its own the rule in a few words ("圧縮形式"); empty when it converts.
QString Picture_RefusalText(korumi::Error refusal);

// A BMP file the dialog draws: "BM", 16 or 256 colours, a picture with pixels in it.
bool Picture_Drawable(const PictureData& data);

// The size of the image that shows `picture` in `area`: its own size when it fits, else
// scaled down to the area keeping its aspect ratio; never enlarged.
QSize Picture_Fit(QSize picture, QSize area);

}  // namespace wkaprone
