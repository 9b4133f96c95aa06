// Menu captions carry two access keys, "(&X&ｻ)": the Latin letter, which Qt handles as
// the mnemonic, and the katakana of the same key on the JIS keyboard, which is what the
// key types while kana input is on. The caption writes the katakana half-width; the
// keyboard may deliver it half-width or full-width (X11's kana layout types "ハ" for
// "ﾊ"), and an input that composes voiced kana may deliver "バ" or "ﾊﾞ". Every one of
// these forms selects the item.
#pragma once

#include <QKeySequence>
#include <QList>
#include <QMenu>
#include <QString>

class QKeyEvent;
class QMenuBar;
class QShortcut;

namespace wkaprone {

// The character after the second "&" of a caption, or the empty text.
QString Kana_AccessKey(const QString& caption);

// Whether the typed text is the katakana `kana` in one of its forms: half-width or
// full-width, plain, voiced or semi-voiced.
bool Kana_Matches(const QString& kana, const QString& typed);

// Whether the key typed the katakana `kana` in one of its forms, alone, with Shift or with
// Alt: its text, or its key code where it carries no text. With Ctrl or Meta it is a key
// of its own.
bool Kana_KeyTyped(const QString& kana, const QKeyEvent* event);

// Alt + every single character that a key can type for the caption's katakana access
// key: the half-width and full-width forms and the full-width voiced and semi-voiced
// ones where they exist. Empty when the caption has no katakana access key.
QList<QKeySequence> Kana_Shortcuts(const QString& caption);

// A shortcut of the window that reacts to the caption's katakana access key in every form.
QShortcut* KanaShortcut_Create(QWidget* window, const QString& caption);

// A menu in which an item's katakana access key selects the item like its letter does.
class KanaMenu : public QMenu {
public:
    KanaMenu(const QString& title, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Alt + the katakana access key of each menu of the bar opens that menu.
void KanaMenuBar_Install(QWidget* window, QMenuBar* bar);

}  // namespace wkaprone
