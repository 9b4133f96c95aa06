#include "access_keys.hpp"

#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>

namespace wkaprone {

QString Kana_AccessKey(const QString& caption) {
    const qsizetype first = caption.indexOf(QChar('&'));
    if (first < 0) return QString();
    const qsizetype second = caption.indexOf(QChar('&'), first + 2);
    if (second < 0 || second + 1 >= caption.size()) return QString();
    return caption.mid(second + 1, 1);
}

KanaMenu::KanaMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

void KanaMenu::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (!typed.isEmpty()) {
        for (QAction* action : actions()) {
            if (action->isSeparator() || !action->isEnabled()) continue;
            if (Kana_AccessKey(action->text()) != typed) continue;
            // Selected like its Latin key: highlight it and let the menu activate it.
            setActiveAction(action);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&enter);
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

void KanaMenuBar_Install(QWidget* window, QMenuBar* bar) {
    for (QAction* menu_action : bar->actions()) {
        const QString kana = Kana_AccessKey(menu_action->text());
        if (kana.isEmpty()) continue;
        const QKeySequence keys(QKeyCombination(Qt::AltModifier, Qt::Key(kana.at(0).unicode())));
        auto* shortcut = new QShortcut(keys, window);
        QObject::connect(shortcut, &QShortcut::activated, bar,
                         [bar, menu_action] { bar->setActiveAction(menu_action); });
    }
}

}  // namespace wkaprone
