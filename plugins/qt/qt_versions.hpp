// What differs between Qt 6 and Qt 5 for the plugin's sources, which are built for both:
// the type in which Qt's containers count (qsizetype in Qt 6, int in Qt 5) and the type of
// an image's colour table.
#pragma once

#include <QImage>
#include <QList>
#include <QVector>
#include <QtGlobal>

namespace korumi::qt {

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using ContainerSize = qsizetype;
using ColourTable = QList<QRgb>;
#else
using ContainerSize = int;
using ColourTable = QVector<QRgb>;
#endif

}  // namespace korumi::qt
