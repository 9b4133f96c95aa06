// MODULE: the shared routines of the converter's windows and converters.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

class QWidget;

namespace wkaprone {

// How names and directories are written: the DOS syntax ("x:" drive, "\" separators)
// or the POSIX syntax ("/" separators, no drive part).
enum class PathSyntax : std::uint8_t { dos, posix };
#ifdef _WIN32
inline constexpr PathSyntax host_path_syntax = PathSyntax::dos;
#else
inline constexpr PathSyntax host_path_syntax = PathSyntax::posix;
#endif

inline QChar Path_Separator(PathSyntax syntax) {
    return syntax == PathSyntax::dos ? QChar('\\') : QChar('/');
}

// Window geometry is given in twips: 1440 twips to the inch.
constexpr int kTwipsPerInch = 1440;
int Twips_ToPixels(int twips, int logical_dpi);
QRect Twips_Rect(int left, int top, int width, int height, int logical_dpi);

// The font factor of FontSize_Reset: twips per pixel / 12 (1.25 at 96 dpi).
double FontSize_Factor(int logical_dpi);

// Multiplies the font size of every button, label, text box, frame and option button
// of the window by FontSize_Factor; other controls keep their fonts.
void FontSize_Reset(QWidget* window);

// The top-left corner that centres a box of size `own` over the window `over`.
QPoint Center_Over(const QRect& over, const QSize& own);

// The text part of Path_Check: the part before the first ";" with a separator appended
// unless it is empty or already ends with one (or, in the DOS syntax, with ":").
QString Path_CheckText(const QString& directory, PathSyntax syntax = host_path_syntax);

// The directory with its trailing separator when a file can be created in it (error 0),
// otherwise the empty text (error 1), which means the current directory. The test never
// touches an existing file: it creates a new test file and deletes only that.
QString Path_Check(const QString& directory, int& error);

// The directory named for temporary files: "TMP"; when it is not set, the host's usual
// "TMPDIR"; when neither is set, the host's temporary directory (never the current one).
QString TempDir_Source();

// The beginning of the name of a run's own directory; the rest is made unique.
inline constexpr const char* kRunDirPrefix = "wkaprone-";

// A directory of one run's own, made with a new name under the directory for temporary
// files (an empty text: the current directory), readable and writable by this user only.
// The converters' fixed temporary names live in it, so they never meet another program's
// files, or files another user has put in a shared directory. The directory goes, with
// whatever the run left in it, when the object goes.
class RunDirectory {
public:
    explicit RunDirectory(const QString& temp_dir);
    ~RunDirectory();
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    bool Made() const { return fd_ >= 0; }
    // The directory's absolute name with its trailing separator; empty when not made.
    const QString& Path() const { return path_; }
    // The absolute name of the directory it was to be made in, with its trailing separator.
    const QString& Parent() const { return parent_; }

private:
    QString parent_;
    QString path_;
    int fd_ = -1;  // the directory made, emptied through it
};

// Little-endian numbers in byte strings. Missing bytes count as 0.
std::int16_t Bytes_ToInt(std::string_view bytes);
std::int32_t Bytes_ToLong(std::string_view bytes);
std::string Int_ToBytes(std::int16_t n);
std::string Long_ToBytes(std::int32_t n);

// The text cut or padded with blanks to exactly n bytes.
std::string Text_Pad(std::string_view text, std::size_t n);

}  // namespace wkaprone
