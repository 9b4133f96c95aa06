// How the windows make their controls: each one named as the system names it (tests find
// it by that name) and placed by a rectangle given in twips.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include "module.hpp"

namespace wkaprone {

template <typename Widget>
Widget* Control_Create(QWidget* parent, const char* name, const QRect& geometry) {
    auto* widget = new Widget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Rectangles in twips turned into pixels at the window's logical dpi.
class TwipsScale {
public:
    explicit TwipsScale(int logical_dpi) : dpi_(logical_dpi) {}
    QRect operator()(int left, int top, int width, int height) const {
        return Twips_Rect(left, top, width, height, dpi_);
    }

private:
    int dpi_;
};

}  // namespace wkaprone
