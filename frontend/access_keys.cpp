/*
 * Finds the katakana access key in a menu caption and reacts to it in two ways. An open KanaMenu
 * compares the typed text with each item's key, both reduced to plain full-width katakana. The
 * menu bar instead gets window shortcuts, for which every form of the key is listed beforehand.
 */
#include "access_keys.hpp"

#include <QKeyEvent>
#include <QMenuBar>
#include <QShortcut>

namespace wkaprone {
namespace {

constexpr char16_t kVoicedMark = u'\u3099';      // combining katakana-hiragana voiced mark
constexpr char16_t kSemiVoicedMark = u'\u309A';  // combining semi-voiced mark

// The plain full-width katakana of a text: compatibility decomposition turns half-width
// kana into full-width ones and splits voiced kana into kana and mark; the marks go.
QString Kana_Plain(const QString& text) {
    // "バ" and "ﾊﾞ" both become "ハ" and the combining mark U+3099, so removing the two combining
    // marks covers the half-width ones too.
    QString plain = text.normalized(QString::NormalizationForm_KD);
    plain.remove(QChar(kVoicedMark));
    plain.remove(QChar(kSemiVoicedMark));
    return plain;
}

}  // namespace

QString Kana_AccessKey(const QString& caption) {
    const qsizetype first = caption.indexOf(QChar('&'));
    if (first < 0) return QString();
    // In "(&X&ｻ)" the first "&" is at 1, so the search starts at 3, past the Latin letter, and the
    // result is the character at 4. Starting there also keeps an escaped "&&" from counting as two
    // marks.
    const qsizetype second = caption.indexOf(QChar('&'), first + 2);
    if (second < 0 || second + 1 >= caption.size()) return QString();
    return caption.mid(second + 1, 1);
}

bool Kana_Matches(const QString& kana, const QString& typed) {
    const QString plain = Kana_Plain(kana);
    // Without the empty check, a caption with no katakana key would match a typed text that is
    // empty or only a mark.
    return !plain.isEmpty() && Kana_Plain(typed) == plain;
}

bool Kana_KeyTyped(const QString& kana, const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier)) return false;
    // Codes above 0xFFFF are Qt's own keys, such as Return, and no characters; their empty text
    // matches nothing.
    const QString typed = event->text().isEmpty() && event->key() > 0 && event->key() <= 0xFFFF
                              ? QString(QChar(static_cast<char16_t>(event->key())))
                              : event->text();
    return Kana_Matches(kana, typed);
}

QList<QKeySequence> Kana_Shortcuts(const QString& caption) {
    const QString kana = Kana_AccessKey(caption);
    if (kana.isEmpty()) return {};
    const QString full = Kana_Plain(kana);
    // "ﾊ" gives ﾊ, ハ, バ and パ; "ｻ" gives ｻ, サ and ザ, since サ with the semi-voiced mark does not
    // compose.
    QList<QChar> forms{kana.at(0)};
    auto add = [&forms](const QString& form) {
        if (form.size() == 1 && !forms.contains(form.at(0))) forms.append(form.at(0));
    };
    add(full);
    // Voiced and semi-voiced kana exist for some keys only; the others stay two characters.
    add((full + QChar(kVoicedMark)).normalized(QString::NormalizationForm_C));
    add((full + QChar(kSemiVoicedMark)).normalized(QString::NormalizationForm_C));
    QList<QKeySequence> keys;
    for (const QChar form : forms) {
        keys.append(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(form.unicode()))));
    }
    return keys;
}

QShortcut* KanaShortcut_Create(QWidget* window, const QString& caption) {
    auto* shortcut = new QShortcut(window);
    shortcut->setKeys(Kana_Shortcuts(caption));
    return shortcut;
}

KanaMenu::KanaMenu(const QString& title, QWidget* parent) : QMenu(title, parent) {}

void KanaMenu::keyPressEvent(QKeyEvent* event) {
    const QString typed = event->text();
    if (!typed.isEmpty()) {
        for (QAction* action : actions()) {
            // Skipping disabled items lets a later enabled one with the same key be chosen.
            if (action->isSeparator() || !action->isEnabled()) continue;
            if (!Kana_Matches(Kana_AccessKey(action->text()), typed)) continue;
            // Selected like its Latin key: highlight it and let the menu activate it.
            setActiveAction(action);
            // Handed straight to QMenu, so this override is not entered again.
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QMenu::keyPressEvent(&enter);
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

// Call it once, after the bar has its menus: captions are read only here, and a second set of
// shortcuts would make the same keys ambiguous to Qt.
void KanaMenuBar_Install(QWidget* window, QMenuBar* bar) {
    for (QAction* menu_action : bar->actions()) {
        if (Kana_AccessKey(menu_action->text()).isEmpty()) continue;
        QShortcut* shortcut = KanaShortcut_Create(window, menu_action->text());
        QObject::connect(shortcut, &QShortcut::activated, bar,
                         [bar, menu_action] { bar->setActiveAction(menu_action); });
    }
}

}  // namespace wkaprone
