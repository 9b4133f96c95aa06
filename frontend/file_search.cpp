/*
 * Works out what a file search starts with (caption, pattern, drive and path) and supplies the
 * drive and name helpers around it. Drive roots travel as a plain string list: Drive_Entries
 * builds one from the mounted volumes, Drive_Of picks the root a path lies under, and Search_Plan
 * has Drive_Find turn a drive into its index. Nothing is kept between calls.
 */
#include "file_search.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QStorageInfo>
#include <algorithm>

namespace wkaprone {

namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("FileSearch", text);
}

}  // namespace

QString Drive_ErrorTitle() {
    return Tr(QT_TRANSLATE_NOOP("FileSearch", "ドライブエラー"));
}

QString Drive_InvalidText() {
    return Tr(QT_TRANSLATE_NOOP("FileSearch", "指定されたドライブは無効です。"));
}

SearchPlan Search_Plan(SearchMode mode, const QString& drive, const QString& directory,
                       const QString& pattern, const QStringList& drives, PathSyntax syntax) {
    const bool bmp = mode != SearchMode::mag;
    SearchPlan plan;
    plan.caption = bmp ? Tr(QT_TRANSLATE_NOOP("FileSearch", "ＢＭＰファイル検索"))
                       : Tr(QT_TRANSLATE_NOOP("FileSearch", "ＭＡＧファイル検索"));
    plan.tag = bmp ? QStringLiteral("0") : QStringLiteral("1");
    plan.ret_enabled = !bmp;
    // A pattern without a wildcard is replaced: "a.bmp" becomes "*.bmp" in a BMP search, while
    // "a*.bmp" stays.
    const bool wildcard = pattern.contains(QChar('*')) || pattern.contains(QChar('?'));
    plan.pattern = wildcard ? pattern : (bmp ? QStringLiteral("*.bmp") : QStringLiteral("*.mag"));
    if (!drive.isEmpty()) {
        plan.drive_index = Drive_Find(drives, drive, syntax);
        // On an unknown drive the plan goes back with its path not filled in, so drive_error has
        // to be checked first.
        if (plan.drive_index < 0) {
            plan.drive_error = true;
            return plan;
        }
    }
    plan.path = drive + directory;
    return plan;
}

int Drive_Find(const QStringList& drives, const QString& drive, PathSyntax syntax) {
    for (qsizetype i = 0; i < drives.size(); ++i) {
        // In DOS syntax only an entry's first two characters count, so "c:" finds "C: [DISK]";
        // otherwise the whole root must match, case included.
        const bool equal = syntax == PathSyntax::dos
                               ? drives[i].left(2).compare(drive, Qt::CaseInsensitive) == 0
                               : drives[i] == drive;
        if (equal) return static_cast<int>(i);
    }
    return -1;
}

QStringList Drive_Entries() {
    QStringList drives{QStringLiteral("/")};
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()) continue;
        const QString root = volume.rootPath();
        if (!drives.contains(root)) drives.append(root);
    }
    // The sort starts at the second entry so that "/" stays first.
    std::sort(drives.begin() + 1, drives.end());
    return drives;
}

QString Drive_Of(const QString& path, const QStringList& drives) {
    // The longest root that contains the path: a volume mounted inside another wins.
    QString best;
    const QString cleaned = QDir::cleanPath(path);
    for (const QString& root : drives) {
        // The added slash keeps "/mnt/a" from claiming "/mnt/ab/x"; "/" needs its own test, as
        // "//" would match no cleaned path.
        const bool inside =
            cleaned == root || root == QStringLiteral("/") || cleaned.startsWith(root + QChar('/'));
        if (inside && root.size() > best.size()) best = root;
    }
    return best;
}

QString Full_Name(const QString& directory, const QString& file, PathSyntax syntax) {
    const QChar separator = Path_Separator(syntax);
    return directory.endsWith(separator) ? directory + file : directory + separator + file;
}

QString Mag_NameOf(const QString& full_name) {
    // Swaps the last three characters, whatever they are, and keeps the dot: "A.BMP" gives
    // "A.mag". The lower bound of 0 matters because left() returns the whole string for a negative
    // count.
    return full_name.left(std::max<qsizetype>(0, full_name.size() - 3)) + QStringLiteral("mag");
}

QString Drive_ErrorText(const QString& drive) {
    return QCoreApplication::translate("FileSearch",
                                       "ドライブ%1にエラーが発生しました。\r\n\r\n"
                                       "ドライブが準備されていない、または初期化されていない、\r\n"
                                       "もしくはディスクが破損しています。")
        .arg(drive);
}

}  // namespace wkaprone
