// Every message box of the program goes through Msg_Box. Tests install a scripted
// answerer (MsgAnswererScope) that records the boxes and answers them.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace wkaprone {

enum class MsgButtons { ok, yes_no };
enum class MsgIcon { exclamation, question, information };
enum class MsgAnswer { ok, yes, no };

struct MsgRequest {
    QString text;  // line breaks are CR LF, as the program writes them
    QString title;
    MsgButtons buttons = MsgButtons::ok;
    MsgIcon icon = MsgIcon::exclamation;
};

using MsgAnswerer = std::function<MsgAnswer(QWidget* parent, const MsgRequest& request)>;

// Loads Qt's own Japanese texts (qtbase_ja from Qt's translations directory) into the
// application, so that the standard buttons of the boxes read in Japanese like the rest
// of the Japanese program. Once per application; true when they are in.
bool QtTranslations_Load();

// Shows the box (modal) and returns the answer; a Yes/No box has Yes as its default.
MsgAnswer Msg_Box(QWidget* parent, const QString& text, const QString& title, MsgButtons buttons,
                  MsgIcon icon);

// Replaces the answerer for its lifetime and restores the previous one afterwards.
class MsgAnswererScope {
public:
    explicit MsgAnswererScope(MsgAnswerer answerer);
    ~MsgAnswererScope();
    MsgAnswererScope(const MsgAnswererScope&) = delete;
    MsgAnswererScope& operator=(const MsgAnswererScope&) = delete;

private:
    MsgAnswerer previous_;
};

}  // namespace wkaprone
