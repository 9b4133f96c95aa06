// PicCounter, the low-speed run's progress bar: a box that fills in blue from its left
// edge, and the "##0.0%" figure shown beside it in LblCounter.
#pragma once

#include <QFrame>
#include <QString>

namespace wkaprone {

// The fraction f (0 to 1) in per cent with one decimal and at least one digit before
// the point: 0.0%, 7.5%, 100.0%.
QString Counter_Text(double fraction);

class CounterBox : public QFrame {
public:
    explicit CounterBox(QWidget* parent);

    void Counter_Clear();
    // A filled rectangle from the top left corner to (f x width, the full height).
    void Counter_Draw(double fraction);
    double Fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_ = 0.0;
};

}  // namespace wkaprone
