// The decisions of the file search dialog that need no window: how a search opens (mode,
// pattern, drive, directory), how the drive list is filled and matched, and how the
// chosen file becomes the names of the main window's boxes.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

#include "module.hpp"

namespace wkaprone {

// Search modes as the main window asks for them: the BMP file to convert, or the MAG
// file to write.
enum class SearchMode : std::uint8_t { bmp = 1, mag = 2 };

struct SearchPlan {
    QString caption;  // "ＢＭＰファイル検索" or "ＭＡＧファイル検索", translated
    QString tag;      // "0" BMP, "1" MAG
    bool ret_enabled = false;  // a MAG name need not exist yet, a BMP file must be clicked
    QString pattern;           // the given one, or the mode's own when it has no wildcard
    int drive_index = -1;      // entry of the drive list to choose; -1 keeps the drive
    bool drive_error = false;  // the drive given is not in the list: no dialog
    QString path;              // drive + directory to open; empty keeps the lists
};

SearchPlan Search_Plan(SearchMode mode, const QString& drive, const QString& directory,
                       const QString& pattern, const QStringList& drives,
                       PathSyntax syntax = host_path_syntax);

// The entry of the drive list that stands for `drive`, or -1. DOS entries may carry a
// volume label after the drive ("c: [SYSTEM]"), so only the letter and the colon count,
// without regard to case; POSIX entries are root paths and must be equal.
int Drive_Find(const QStringList& drives, const QString& drive, PathSyntax syntax);

// The root paths of the mounted volumes that are ready, "/" always among them.
QStringList Drive_Entries();

// The root path of the volume holding `path`, as the drive list shows it.
QString Drive_Of(const QString& path, const QStringList& drives);

// The directory and the file name joined by one separator; an empty file name gives the
// directory with its separator.
QString Full_Name(const QString& directory, const QString& file,
                  PathSyntax syntax = host_path_syntax);

// The MAG name that goes with a chosen BMP file: its last three characters become "mag".
QString Mag_NameOf(const QString& full_name);

// The title of the drive messages, and the message when the drive named is not in the
// list.
QString Drive_ErrorTitle();
QString Drive_InvalidText();
// The message when a drive chosen in the list cannot be read.
QString Drive_ErrorText(const QString& drive);

}  // namespace wkaprone
