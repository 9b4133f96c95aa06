// Whether a box (a text box, a list) shows its whole frame as drawn, at the window's scale.
#pragma once

#include <QImage>
#include <QPalette>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cmath>

namespace wkaprone {

// The sides of the box on which its frame is drawn, as its window draws it (where a box
// begins at a fractional device pixel, its window's picture shows what the box's own
// does not): a pixel clearly darker than the box's inside among the outer three at the
// middle of the top and the bottom and at three quarters of the height on the left and
// the right, below the first lines of a list, or just outside, where two boxes that meet
// share one line.
inline QString Frame_Sides(QWidget* box) {
    QWidget* window = box->window();
    const QImage image = window->grab().toImage();
    const double ratio = image.devicePixelRatio();
    const QRectF area = QRectF(QRect(box->mapTo(window, QPoint(0, 0)), box->size()));
    // Every device pixel that the box covers, if only in part.
    const int left = static_cast<int>(std::floor(area.left() * ratio));
    const int top = static_cast<int>(std::floor(area.top() * ratio));
    const int right = static_cast<int>(std::ceil(area.right() * ratio)) - 1;
    const int bottom = static_cast<int>(std::ceil(area.bottom() * ratio)) - 1;
    const int inside = qGray(box->palette().color(QPalette::Base).rgb());
    struct Side {
        const char* name;
        QPoint edge;  // the outermost pixel of the side where it is looked at
        QPoint inward;
    };
    const int across = (left + right) / 2;
    const int down = top + (bottom - top) * 3 / 4;
    const Side sides[] = {{"top", {across, top}, {0, 1}},
                          {"bottom", {across, bottom}, {0, -1}},
                          {"left", {left, down}, {1, 0}},
                          {"right", {right, down}, {-1, 0}}};
    QStringList drawn;
    for (const Side& side : sides) {
        for (int i = -1; i < 3; ++i) {
            const QPoint at = side.edge + i * side.inward;
            if (image.valid(at) && qGray(image.pixel(at)) < inside - 40) {
                drawn << QString::fromLatin1(side.name);
                break;
            }
        }
    }
    return drawn.join(QChar(' '));
}

}  // namespace wkaprone
