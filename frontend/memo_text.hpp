// The texts the header dialog's boxes take: one line of characters that can stand in the
// MAG header. A control character (a line break, a tab, 0x1A, which ends the header's
// comment) is no part of it.
#pragma once

#include <QString>

namespace wkaprone {

// A control character (C0, DEL, C1) or a line or paragraph separator.
bool Header_IsControl(QChar c);

// True when the text holds a control character.
bool Header_HasControl(const QString& text);

struct OneLine {
    QString text;
    bool changed = false;  // something was taken out
};

// A pasted or dropped text made one line: each run of line breaks and tabs between two
// characters becomes one blank, those at both ends and every other control character go.
OneLine Header_OneLine(const QString& text);

}  // namespace wkaprone
