/*
 * Keeps the bar's fraction and paints from it: Counter_Draw stores the clamped value and asks for
 * a repaint, and paintEvent later turns it into pixels.
 */
#include "counter_box.hpp"

#include <QPainter>
#include <algorithm>

namespace wkaprone {

QString Counter_Text(double fraction) {
    return QString::number(std::clamp(fraction, 0.0, 1.0) * 100.0, 'f', 1) + QChar('%');
}

CounterBox::CounterBox(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
}

void CounterBox::Counter_Clear() {
    Counter_Draw(0.0);
}

void CounterBox::Counter_Draw(double fraction) {
    fraction_ = std::clamp(fraction, 0.0, 1.0);
    update();
}

void CounterBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    // Adding 0.5 rounds to the nearest pixel: 0.333 of 200 pixels is 66.6 and fills 67.
    const int filled = static_cast<int>(fraction_ * width() + 0.5);
    if (filled <= 0) return;
    QPainter painter(this);
    painter.fillRect(0, 0, filled, height(), QColor(0, 0, 255));
}

}  // namespace wkaprone
