#include "controls.hpp"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleOptionMenuItem>
#include <algorithm>

namespace wkaprone {
namespace {

class EnterPress : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        const auto* key = static_cast<const QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!button || !enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
            return QObject::eventFilter(watched, event);
        }
        // A held key presses the button once.
        if (button->isEnabled() && !key->isAutoRepeat()) button->click();
        return true;
    }
};

// The caption as drawn: each single "&" marks the next character and is not shown, "&&"
// shows one "&".
QString Marks_Removed(const QString& caption) {
    QString shown;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QChar('&') && i + 1 < caption.size()) ++i;
        shown += caption[i];
    }
    return shown;
}

class WholeCaptionStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
        if (type == CT_MenuItem && item) {
            // The item grows by what the marks add to the caption's measured width.
            const QString caption = item->text.section(QChar('\t'), 0, 0);
            const QFontMetrics metrics(item->font);
            result.rwidth() += std::max(0, metrics.horizontalAdvance(caption) -
                                               metrics.horizontalAdvance(Marks_Removed(caption)));
        }
        return result;
    }
};

}  // namespace

void EnterKey_Install(QWidget* window) {
    auto* filter = new EnterPress(window);
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        button->installEventFilter(filter);
    }
}

void MenuCaptions_Whole(QMenu* menu) {
    // One style for all menus, kept by the application until it ends, so that it outlives
    // every menu that uses it.
    const QString name = QStringLiteral("WholeCaptionStyle");
    auto* style = qApp->findChild<QProxyStyle*>(name, Qt::FindDirectChildrenOnly);
    if (!style) {
        style = new WholeCaptionStyle;
        style->setObjectName(name);
        style->setParent(qApp);
    }
    menu->setStyle(style);
}

void Frame_KeepWhole(QAbstractScrollArea* box) {
    box->setBackgroundRole(QPalette::Base);
    box->setAutoFillBackground(true);
    box->viewport()->setAutoFillBackground(false);
}

}  // namespace wkaprone
