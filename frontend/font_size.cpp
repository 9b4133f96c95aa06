// FontSize_Reset of the shared module: the one routine of it that works on a window's
// controls.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>
#include <utility>
#include <vector>

#include "module.hpp"

namespace wkaprone {
namespace {

bool Font_Scaled(const QWidget* widget) {
    return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QLabel*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QGroupBox*>(widget) || qobject_cast<const QRadioButton*>(widget);
}

}  // namespace

void FontSize_Reset(QWidget* window) {
    const double factor = FontSize_Factor(window->logicalDpiX());
    // All new fonts are taken from the old ones first: a frame's font would otherwise
    // reach its option buttons before they are scaled themselves.
    std::vector<std::pair<QWidget*, QFont>> fonts;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!Font_Scaled(widget)) continue;
        QFont font = widget->font();
        font.setPointSizeF(font.pointSizeF() * factor);
        fonts.emplace_back(widget, font);
    }
    for (auto& [widget, font] : fonts) widget->setFont(font);
}

}  // namespace wkaprone
