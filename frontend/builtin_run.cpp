#include "builtin_run.hpp"

#include <QCoreApplication>

#include "frm_kaprone.hpp"

namespace wkaprone {

namespace {

QString Wait_Text() {
    return QCoreApplication::translate("WindowBuiltinView",
                                       "コンバート中です。しばらくお待ち下さい。");
}

}  // namespace

// However the run ends, the pointer, the help line and the bar return to rest.
WindowBuiltinView::~WindowBuiltinView() {
    if (!waiting_) return;
    window_.Message_Show(QString());
    window_.Pointer_Wait(false);
    window_.Counter_End();
}

void WindowBuiltinView::converting() {
    waiting_ = true;
    window_.Pointer_Wait(true);
    window_.Message_Show(Wait_Text() + QStringLiteral("\r\n"));
    window_.Counter_Begin();
}

void WindowBuiltinView::step_started(int /*step*/, std::string_view name) {
    window_.Counter_Begin();
    window_.Message_Show(Wait_Text() + QStringLiteral("\r\n") +
                         QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
}

void WindowBuiltinView::progress(double fraction) {
    window_.Counter_Point(fraction);
}

void WindowBuiltinView::pump() {
    // Event handlers can run here, in the middle of a step.
    QCoreApplication::processEvents();
}

bool WindowBuiltinView::stop_requested() const {
    return window_.Ending_Check() != 0;
}

}  // namespace wkaprone
