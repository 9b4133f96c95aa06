// Menu captions carry two access keys, "(&X&ｻ)": the Latin letter, which Qt handles as
// the mnemonic, and the half-width katakana of the same key on the JIS keyboard, which
// is what the key types while kana input is on.
#pragma once

#include <QMenu>
#include <QString>

class QMenuBar;

namespace wkaprone {

// The character after the second "&" of a caption, or the empty text.
QString Kana_AccessKey(const QString& caption);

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
