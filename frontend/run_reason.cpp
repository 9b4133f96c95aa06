/*
 * Composes the texts shown when a run fails: a message, with the reason on the line below it.
 * Builtin_Reason takes the outcome of a low-speed run and sends its error code and text through
 * Library_Reason, which appends the tool's remedy when Layer_Lifts accepts the code.
 * Header_Refusal names the offending field instead. No state is kept between calls.
 */
#include "run_reason.hpp"

#include <QCoreApplication>

#include "run_source.hpp"

namespace wkaprone {
namespace {

QString Tool_Remedy() {
    return QCoreApplication::translate("RunReason", "korumi tomag --colours 256 で変換できます。");
}

}  // namespace

QString Reason_Under(const QString& message, const QString& reason) {
    return reason.isEmpty() ? message : message + QStringLiteral("\r\n") + reason;
}

QString Header_Refusal(korumi::PreambleField field) {
    QString name;
    switch (field) {
        case korumi::PreambleField::machine_code:
            name = QCoreApplication::translate("RunReason", "マシン名");
            break;
        case korumi::PreambleField::user_name:
            name = QCoreApplication::translate("RunReason", "ユーザー名");
            break;
        // The value none shares the memo's name, so the reason never starts with an empty field
        // name.
        case korumi::PreambleField::comment:
        case korumi::PreambleField::none:
            name = QCoreApplication::translate("RunReason", "メモ情報");
            break;
    }
    // Held in a local because the string_view below points into its bytes.
    const QByteArray field_name = name.toUtf8();
    const std::string reason = korumi::comment_end_refusal(
        std::string_view(field_name.constData(), static_cast<std::size_t>(field_name.size())));
    return Reason_Under(
        QCoreApplication::translate("RunReason", "ヘッダ情報をＭＡＧファイルに書き込めません。"),
        QString::fromStdString(reason));
}

QString Library_Reason(int code, const QString& text) {
    // A code from the loaded library may be one this program does not know.
    const bool known = code > 0 && code <= static_cast<int>(korumi::last_error_value);
    // The range test runs first, so only codes from 1 to last_error_value are cast; others return
    // the text alone.
    return known && Layer_Lifts(static_cast<korumi::Error>(code))
               ? Reason_Under(text, Tool_Remedy())
               : text;
}

QString Builtin_Reason(const BuiltinResult& result) {
    // Tested before the error code, so a short table is reported even when error is none.
    if (result.short_colour_table) {
        return Reason_Under(QCoreApplication::translate(
                                "RunReason", "色テーブルが 16 色または 256 色に足りません。"),
                            Tool_Remedy());
    }
    if (result.error == korumi::Error::none) return QString();
    const korumi::Result reason(result.error, result.os_error);
    return Library_Reason(static_cast<int>(result.error), QString::fromStdString(reason.message()));
}

}  // namespace wkaprone
