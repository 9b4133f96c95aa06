// Why a run did not complete, said under the system's message: the refusal of a header
// text, the library's reason for a high-speed run and the built-in converter's own for a
// low-speed run, each with the remedy when the command-line tool converts the file.
#pragma once

#include <QString>

#include "builtin_convert.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"

namespace wkaprone {

// The system's message with the reason on the line under it; the reason empty: the
// message alone.
QString Reason_Under(const QString& message, const QString& reason);

// The box's text when a header text cannot go into the MAG file: the field named as the
// header dialog names it, with the library's reason.
QString Header_Refusal(korumi::PreambleField field);

// A reason of the library, its code and its text as korumi_error_text or the C++ API gives
// it, with the remedy for the pictures that the command-line tool converts and this
// program does not.
QString Library_Reason(int code, const QString& text);

// The reason of a low-speed run that did not complete.
QString Builtin_Reason(const BuiltinResult& result);

}  // namespace wkaprone
