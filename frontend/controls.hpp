// How the windows make their controls: each one named as the system names it (tests find
// it by that name) and placed by a rectangle given in twips; how their command buttons
// take the Enter key; and how their menus show their captions.
#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

#include "module.hpp"

class QAbstractScrollArea;
class QMenu;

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

// Enter (the main key or the keypad's) on a command button of the window that has the
// focus presses it, as Space does; the window's other controls keep their own Enter.
// Covers the buttons the window has when it is called.
void EnterKey_Install(QWidget* window);

// The menu's items are made wide enough for their whole captions: a caption with two
// access-key marks ("(&X&ｻ)") is otherwise cut short with "…", since the style measures
// the marks it does not draw when it fits a caption into its item.
void MenuCaptions_Whole(QMenu* menu);

// The box (a multi-line text box or a list) shows its whole frame at every scale factor:
// its inside is filled by the box itself beneath the frame, and the viewport, which at a
// fractional scale such as 1.5 reaches into the frame's last line, draws no background
// over it.
void Frame_KeepWhole(QAbstractScrollArea* box);

}  // namespace wkaprone
