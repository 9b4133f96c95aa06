// What the file search dialog shows of a picture file: the data line and the fitted size
// (picture_data), and the picture of a MAG or BMP file, which the dialog draws itself.
#pragma once

#include <QImage>
#include <QString>

#include "picture_data.hpp"

namespace wkaprone {

// The picture of a MAG file, decoded in memory through the library, a 200-line picture
// with each line twice; a null image when the file cannot be decoded.
QImage Mag_ImageLoad(const QString& path);

// The largest BMP file the dialog reads whole to show it.
inline constexpr qint64 kBmpPreviewBytes = qint64{256} << 20;

// The picture of a BMP file as the tool reads it (the picture layer): the same pixels and
// palette that a conversion takes; a null image when the file cannot be read.
QImage Bmp_ImageLoad(const QString& path);

}  // namespace wkaprone
