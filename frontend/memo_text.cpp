/*
 * Tests text for control characters and reduces it to a single line without them. Both jobs rest
 * on Header_IsControl, so what Header_OneLine returns passes Header_HasControl.
 */
#include "memo_text.hpp"

#include <algorithm>

namespace wkaprone {
namespace {

// Characters that part a text into lines or columns: they stand for a blank.
bool Is_Break(QChar c) {
    return c == QChar('\r') || c == QChar('\n') || c == QChar('\t') || c == QChar('\v') ||
           c == QChar('\f') || c == QChar(0x85) || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

}  // namespace

bool Header_IsControl(QChar c) {
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line ||
           category == QChar::Separator_Paragraph;
}

bool Header_HasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), Header_IsControl);
}

OneLine Header_OneLine(const QString& text) {
    OneLine line;
    // A break is only remembered here and written when another kept character follows, which drops
    // breaks at the end: "\tA\r\n\tB\n" gives "A B".
    bool blank_pending = false;
    for (const QChar c : text) {
        if (!Header_IsControl(c)) {
            if (blank_pending) line.text += QChar(' ');
            blank_pending = false;
            line.text += c;
            continue;
        }
        line.changed = true;
        // Other control characters leave no blank: 0x1A between A and B gives "AB".
        if (Is_Break(c) && !line.text.isEmpty()) blank_pending = true;
    }
    return line;
}

}  // namespace wkaprone
