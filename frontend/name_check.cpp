/*
 * Splits typed file names into drive, directory and file part, completes them with an extension
 * and derives the MAG name that belongs to a picture. Name_Complete trims the text, lets
 * Path_Split take it apart and joins the changed parts again. Name_TakenAsGiven uses the same
 * split to tell whether a name can skip that completion.
 */
#include "name_check.hpp"

namespace wkaprone {
namespace {

QString Trim_Spaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first] == QChar(' ')) ++first;
    while (last > first && text[last - 1] == QChar(' ')) --last;
    return text.mid(first, last - first);
}

QString Extension_Of(NameKind kind) {
    return kind == NameKind::bmp ? QStringLiteral("bmp") : QStringLiteral("mag");
}

}  // namespace

PathParts Path_Split(const QString& name, PathSyntax syntax) {
    PathParts parts;
    QString rest = name;
    if (syntax == PathSyntax::dos) {
        const qsizetype colon = name.indexOf(QChar(':'));
        // A drive is exactly one character before the colon: "c:a.bmp" passes, ":a.bmp" and
        // "ab:a.bmp" are errors, and the parts then stay empty.
        if (colon >= 0 && colon != 1) {
            parts.error = true;
            return parts;
        }
        if (colon == 1) {
            parts.drive = name.left(2);
            rest = name.mid(2);
        }
    }
    // The names are Unicode here, so the search never meets the second byte of a
    // double-byte character.
    const QChar separator = Path_Separator(syntax);
    const qsizetype last = rest.lastIndexOf(separator);
    if (last < 0) {
        parts.file = rest;
    } else {
        parts.directory = rest.left(last + 1);
        parts.file = rest.mid(last + 1);
    }
    // After a drive, a directory is made to start at the root: "c:work\a.bmp" becomes
    // "c:\work\a.bmp". With no directory, as in "c:a.bmp", nothing is inserted.
    if (!parts.directory.isEmpty() && !parts.directory.startsWith(separator) &&
        !parts.drive.isEmpty()) {
        parts.directory.prepend(separator);
    }
    return parts;
}

NameCheckResult Name_Complete(const QString& text, NameKind kind, PathSyntax syntax) {
    NameCheckResult result;
    const QString trimmed = Trim_Spaces(text);
    if (trimmed.isEmpty()) return result;

    result.parts = Path_Split(trimmed, syntax);
    if (result.parts.error) {
        result.error = true;
        result.name = trimmed;
        return result;
    }
    PathParts& parts = result.parts;
    // "c:\pics\" gets the file part "*", which the extension step below turns into "*.bmp", and
    // the result is marked as a search.
    if (parts.file.isEmpty() && !(parts.drive + parts.directory).isEmpty()) {
        parts.file = QStringLiteral("*");
    }
    // The first dot counts, so everything after it is replaced: for a BMP name "photo.v2.png"
    // becomes "photo.bmp".
    const qsizetype dot = parts.file.indexOf(QChar('.'));
    const QString wanted = QChar('.') + Extension_Of(kind);
    if (syntax == PathSyntax::posix && parts.file.endsWith(wanted, Qt::CaseInsensitive) &&
        parts.file.size() > wanted.size()) {
        // POSIX names keep their letter case and may hold several dots: a name that
        // already ends in the extension names its file as typed ("A.BMP", "photo.v2.bmp").
    } else if (dot < 0) {
        parts.file += QChar('.') + Extension_Of(kind);
    } else {
        parts.file = parts.file.left(dot + 1) + Extension_Of(kind);
    }
    result.name = parts.drive + parts.directory + parts.file;
    result.search = parts.file.contains(QChar('*')) || parts.file.contains(QChar('?'));
    return result;
}

bool Name_TakenAsGiven(const QString& name, PathSyntax syntax) {
    const PathParts parts = Path_Split(name, syntax);
    return !parts.error && !parts.file.isEmpty() && !parts.file.contains(QChar('*')) &&
           !parts.file.contains(QChar('?'));
}

QString Mag_NameBeside(const QString& name, PathSyntax syntax) {
    // Without a separator lastIndexOf gives -1 and the file part starts at 0. Comparing the dot
    // with this start ignores dots in directories: "pics.old/photo" becomes "pics.old/photo.mag",
    // and ".hidden" becomes ".hidden.mag".
    const qsizetype file_start = name.lastIndexOf(Path_Separator(syntax)) + 1;
    const qsizetype dot = name.lastIndexOf(QChar('.'));
    // A dot that begins the file part makes a hidden name, not an extension.
    if (dot > file_start) return name.left(dot + 1) + QStringLiteral("mag");
    return name + QStringLiteral(".mag");
}

}  // namespace wkaprone
