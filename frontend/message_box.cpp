/*
 * Shows message boxes through a replaceable function and loads Qt's Japanese button texts. Msg_Box
 * packs its arguments into a MsgRequest and passes it to the function that Current_Answerer holds:
 * Qt_Answerer at first, or the one a living MsgAnswererScope has put there. That holder is a
 * single static shared by all callers, so nested scopes must end in the reverse order of their
 * creation.
 */
#include "message_box.hpp"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>
#include <memory>
#include <utility>

#include "access_keys.hpp"

namespace wkaprone {
namespace {

// A box whose Yes and No also answer the keys of their letters Y and N as the JIS keyboard
// types them with kana input on (ﾝ and ﾐ), alone or with Alt, as the menus take the
// katakana of their access keys.
class KanaMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const std::pair<StandardButton, QString> kana_keys[] = {{Yes, QStringLiteral("ﾝ")},
                                                                {No, QStringLiteral("ﾐ")}};
        for (const auto& [which, kana] : kana_keys) {
            QAbstractButton* answer = button(which);
            // button() returns null for an answer the box does not offer, so in an OK box these
            // keys fall through to the base class.
            if (!answer || !Kana_KeyTyped(kana, event)) continue;
            answer->animateClick();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
};

MsgAnswer Qt_Answerer(QWidget* parent, const MsgRequest& request) {
    KanaMessageBox box(parent);
    box.setWindowTitle(request.title);
    QString shown = request.text;
    // QString::replace changes the string in place, so it works on a copy of the const request.
    box.setText(shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    switch (request.icon) {
        case MsgIcon::exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::information:
            box.setIcon(QMessageBox::Information);
            break;
    }
    if (request.buttons == MsgButtons::yes_no) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        // Any result other than Yes counts as no, including a box dismissed without a choice.
        return box.exec() == QMessageBox::Yes ? MsgAnswer::yes : MsgAnswer::no;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return MsgAnswer::ok;
}

// A function-local static is built on first use, so the default answerer is in place before a
// scope can exchange it.
MsgAnswerer& Current_Answerer() {
    static MsgAnswerer answerer = Qt_Answerer;
    return answerer;
}

}  // namespace

bool QtTranslations_Load() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return false;
    // The name serves twice: as the catalogue to load and as the object name by which a later call
    // finds the installed translator.
    const QString name = QStringLiteral("qtbase_ja");
    if (application->findChild<QTranslator*>(name, Qt::FindDirectChildrenOnly)) return true;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    translator->setObjectName(name);
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    // Ownership passes to the application only now; on the earlier returns the unique_ptr deletes
    // the translator.
    translator.release()->setParent(application);
    return true;
}

MsgAnswer Msg_Box(QWidget* parent, const QString& text, const QString& title, MsgButtons buttons,
                  MsgIcon icon) {
    return Current_Answerer()(parent, MsgRequest{text, title, buttons, icon});
}

MsgAnswererScope::MsgAnswererScope(MsgAnswerer answerer)
    : previous_(std::exchange(Current_Answerer(), std::move(answerer))) {}

MsgAnswererScope::~MsgAnswererScope() {
    Current_Answerer() = std::move(previous_);
}

}  // namespace wkaprone
