// Pictures of the library and Qt's images, both ways. A MAG picture becomes an indexed
// image (Format_Indexed8) with its palette levels as they are stored; an image becomes a
// picture of 16 colours when every index it uses is below 16, else of 256, as the
// command-line tool decides it.
//
// Pixels of a 200-line picture are twice as tall as wide. Its image keeps the stored lines
// and says so by its resolution: 5,670 dots per metre across and 2,835 (Qt's default,
// 72 dots per inch) down, exactly 2:1, so that programs that honour the resolution show it
// at its shape; other pictures keep Qt's default. An image whose dots per metre say its pixels
// are twice as tall as wide, by the rule that tomag applies to a PNG's pHYs in metres
// (pixel_shape.hpp: twice those down within a dot), is written as a 200-line picture.
#pragma once

#include <QImage>
#include <QString>

#include "korumi/picture.hpp"

namespace korumi::qt {

inline constexpr int lines_dots_per_metre = 2835;
inline constexpr int two_hundred_lines_dots_per_metre_x = 2 * lines_dots_per_metre;

// A null image when Qt cannot allocate it.
QImage image_of(const Picture& picture);

// Indexed images (any depth) give their colour table; other images are converted to RGBA
// and take a palette of their distinct colours in the order of first appearance (a fully
// transparent pixel takes entry 0, black; partial transparency is refused). Empty: the
// picture is ready; otherwise why not (more than 256 colours, too large, ...).
QString picture_of(const QImage& image, Picture& picture);

bool two_hundred_lines_of(const QImage& image);

}  // namespace korumi::qt
