// What the file search dialog shows of a picture file: the data line and the fitted size
// (picture_data), and the picture of a MAG file, which the dialog draws itself.
#pragma once

#include <QImage>
#include <QString>

#include "picture_data.hpp"

namespace wkaprone {

// The picture of a MAG file, decoded in memory through the library; a null image when
// the file cannot be decoded.
QImage Mag_ImageLoad(const QString& path);

}  // namespace wkaprone
