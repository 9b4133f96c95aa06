/*
 * Holds the helpers shared by the program: twip and pixel geometry, directory checks, the
 * temporary directory of a run, and conversion between numbers and little-endian bytes. Most are
 * free functions without state. RunDirectory is the exception: its constructor creates a private
 * directory and its destructor empties and removes it, so files needed later must be moved out
 * before it ends.
 */
#include "module.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace wkaprone {
namespace {

// The name of the writability test file; further names are tried when it exists.
constexpr const char* kProbeName = "$$$$$$$$.$$$";
// Attempt 0 uses kProbeName and attempts 1 to 99 fill the two digits, so attempt 7 gives
// $$$$$$07.$$$.
constexpr int kProbeAttempts = 100;

QString Probe_Name(int attempt) {
    if (attempt == 0) return QString::fromLatin1(kProbeName);
    return QStringLiteral("$$$$$$%1.$$$").arg(attempt, 2, 10, QChar('0'));
}

struct FdClose {
    int fd;
    ~FdClose() {
        if (fd >= 0) ::close(fd);
    }
};

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes the entries of the directory open as dir_fd (files, and directories that are
// empty); the directory itself stays.
void Entries_Remove(int dir_fd) {
    // closedir also closes the descriptor given to fdopendir, so the stream gets a duplicate and
    // dir_fd stays usable for unlinkat and the caller.
    FdClose copy{::dup(dir_fd)};
    if (copy.fd < 0) return;
    std::unique_ptr<DIR, DirClose> dir(::fdopendir(copy.fd));
    if (!dir) return;
    copy.fd = -1;  // the stream owns it now
    // The names are collected first because removing entries during readdir could disturb the
    // listing.
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    for (const std::string& name : names) {
        // Names are resolved against dir_fd, not a path, and a symbolic link is removed itself,
        // not its target. A directory that still has contents stays.
        if (::unlinkat(dir_fd, name.c_str(), 0) != 0)
            ::unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    }
}

}  // namespace

int Twips_ToPixels(int twips, int logical_dpi) {
    // At 96 dpi, 100 twips are 6.67 pixels and round to 7.
    return static_cast<int>(std::lround(static_cast<double>(twips) * logical_dpi / kTwipsPerInch));
}

QRect Twips_Rect(int left, int top, int width, int height, int logical_dpi) {
    // Each value is rounded alone, so edges can differ by a pixel: at 96 dpi, left 100 and width
    // 100 end at 7 + 7 = 14, while 200 twips give 13.
    return QRect(Twips_ToPixels(left, logical_dpi), Twips_ToPixels(top, logical_dpi),
                 Twips_ToPixels(width, logical_dpi), Twips_ToPixels(height, logical_dpi));
}

double FontSize_Factor(int logical_dpi) {
    // 96 dpi gives 15 twips per pixel and a factor of 1.25; 120 dpi gives 12 and 1.0.
    return (static_cast<double>(kTwipsPerInch) / logical_dpi) / 12.0;
}

QPoint Center_Over(const QRect& over, const QSize& own) {
    // A window larger than the one beneath gets a negative offset and overhangs on both sides.
    return QPoint(over.left() + (over.width() - own.width()) / 2,
                  over.top() + (over.height() - own.height()) / 2);
}

QString Path_CheckText(const QString& directory, PathSyntax syntax) {
    // Only the first entry of a semicolon-separated list counts. Empty text stays empty and so
    // means the current directory.
    QString text = directory.section(QChar(';'), 0, 0);
    const QChar separator = Path_Separator(syntax);
    // A DOS drive such as C: gets no separator, which would turn the drive's current directory
    // into its root.
    if (!text.isEmpty() && !text.endsWith(separator) &&
        !(syntax == PathSyntax::dos && text.endsWith(QChar(':')))) {
        text += separator;
    }
    return text;
}

QString Path_Check(const QString& directory, int& error) {
    const QString text = Path_CheckText(directory);
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        const QByteArray path = QFile::encodeName(text + Probe_Name(attempt));
        // O_EXCL refuses a name that exists, so the unlink below can only remove the probe made
        // here.
        FdClose file{::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
        if (file.fd >= 0) {
            ::unlink(path.constData());
            error = 0;
            return text;
        }
        // Another name helps only against a collision; any other error means the directory cannot
        // be written.
        if (errno != EEXIST) break;
    }
    error = 1;
    return QString();
}

QString TempDir_Source() {
    // A variable that is set but empty still wins, and RunDirectory reads the empty result as the
    // current directory.
    if (qEnvironmentVariableIsSet("TMP")) return qEnvironmentVariable("TMP");
    if (qEnvironmentVariableIsSet("TMPDIR")) return qEnvironmentVariable("TMPDIR");
    return QDir::tempPath();
}

RunDirectory::RunDirectory(const QString& temp_dir) {
    parent_ = QDir::cleanPath(
        QDir::current().absoluteFilePath(temp_dir.isEmpty() ? QStringLiteral(".") : temp_dir));
    if (!parent_.endsWith(QChar('/'))) parent_ += QChar('/');
    // mkdtemp replaces the X's and makes the directory for this user only (mode 0700).
    QByteArray name = QFile::encodeName(parent_ + QString::fromLatin1(kRunDirPrefix)) + "XXXXXX";
    if (!::mkdtemp(name.data())) return;
    // The open descriptor ties the later clean-up to this very directory, even if its path is
    // renamed.
    fd_ = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        ::rmdir(name.constData());
        return;
    }
    // Set only on full success; the destructor chops this final slash off again before rmdir.
    path_ = QFile::decodeName(name) + QChar('/');
}

RunDirectory::~RunDirectory() {
    if (fd_ < 0) return;
    Entries_Remove(fd_);
    ::close(fd_);
    ::rmdir(QFile::encodeName(path_.chopped(1)).constData());
}

// Low byte first; missing bytes count as zero and extra ones are ignored. FE FF gives -2, a lone
// 05 gives 5.
std::int16_t Bytes_ToInt(std::string_view bytes) {
    std::uint16_t value = 0;
    for (std::size_t i = 0; i < 2 && i < bytes.size(); ++i) {
        value |= static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) << (8 * i));
    }
    return static_cast<std::int16_t>(value);
}

std::int32_t Bytes_ToLong(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) {
        // Widened to unsigned 32 bits before the shift, so the fourth byte can reach the sign bit
        // without overflowing an int.
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return static_cast<std::int32_t>(value);
}

std::string Int_ToBytes(std::int16_t n) {
    // Unsigned, so the shift brings in zeros: -2 becomes FE FF.
    const auto value = static_cast<std::uint16_t>(n);
    return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}

std::string Long_ToBytes(std::int32_t n) {
    const auto value = static_cast<std::uint32_t>(n);
    std::string bytes(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The result has exactly n bytes: AB padded to 4 gains two spaces, and ABCDE is cut to ABCD.
std::string Text_Pad(std::string_view text, std::size_t n) {
    std::string padded(text.substr(0, n));
    padded.resize(n, ' ');
    return padded;
}

}  // namespace wkaprone
