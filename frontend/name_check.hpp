// The checks and completions of the names typed into the main window's name boxes.
#pragma once

#include <QString>

#include "module.hpp"

namespace wkaprone {

struct PathParts {
    QString drive;       // "c:" or empty (always empty in the POSIX syntax)
    QString directory;   // up to and including the last separator, or empty
    QString file;        // what follows the last separator
    bool error = false;  // DOS syntax: a ":" that is not the second character
};

PathParts Path_Split(const QString& name, PathSyntax syntax = host_path_syntax);

enum class NameKind { bmp, mag };

struct NameCheckResult {
    bool error = false;
    QString name;  // the completed name: drive + directory + file part (empty stays empty)
    PathParts parts;
    bool search = false;  // the file part holds "*" or "?"
};

// Trims the blanks, splits the name, puts "*.bmp" (or "*.mag") in place of a missing file
// part and gives the file part the extension of the kind.
NameCheckResult Name_Complete(const QString& text, NameKind kind,
                              PathSyntax syntax = host_path_syntax);

// Whether a name handed to the program (on its command line, or by a drop) names its file
// as it stands: any name with a file part, whatever its extension. A name without a file
// part (a directory), with "*" or "?" in it, or malformed in the DOS syntax is left to the
// rules of a typed name (the search, the input error).
bool Name_TakenAsGiven(const QString& name, PathSyntax syntax = host_path_syntax);

// The MAG file's name beside a file named as it stands: its last extension replaced by
// "mag" ("photo.png", "photo.v2.jpeg": "photo.mag", "photo.v2.mag"), ".mag" appended to a
// file part without one.
QString Mag_NameBeside(const QString& name, PathSyntax syntax = host_path_syntax);

}  // namespace wkaprone
