#include "run_frame.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <optional>

namespace wkaprone {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// O_NONBLOCK: a name that leads to a pipe or a device must not hang the probe. `os_error`
// is the errno of a failed open or fstat, 0 for a file that is no regular file.
std::optional<struct stat> Regular_File(const QByteArray& name, int flags, int& os_error) {
    os_error = 0;
    FileDescriptor file(::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        os_error = errno;
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) return std::nullopt;
    return status;
}

bool Probe_Into(const QString& path, ProbeKind kind, ProbeOutcome& outcome) {
    if (path.isEmpty()) {
        outcome.os_error = ENOENT;
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    if (kind == ProbeKind::bmp) {
        const std::optional<struct stat> status = Regular_File(name, O_RDONLY, outcome.os_error);
        return status && status->st_size >= kBmpMinimumSize;
    }
    // Created here only if no file of the name exists; otherwise the existing one is
    // opened (a link that leads nowhere is followed and its target created, as before,
    // but counts as existing: whatever is not certainly this probe's own stays).
    if (const std::optional<struct stat> made =
            Regular_File(name, O_RDWR | O_CREAT | O_EXCL, outcome.os_error)) {
        outcome.created = true;
        outcome.device = static_cast<quint64>(made->st_dev);
        outcome.inode = static_cast<quint64>(made->st_ino);
        return true;
    }
    if (outcome.os_error != EEXIST) return false;
    return Regular_File(name, O_RDWR | O_CREAT, outcome.os_error).has_value();
}

}  // namespace

korumi::ComposedHeaderText MagPreamble(const std::string& machine_name,
                                       const std::string& user_name, const std::string& memo_text) {
    return korumi::compose_header_text({machine_name, user_name, memo_text}, "");
}

QString Ratio_Format(qint64 bmp_size, qint64 mag_size) {
    // A BMP header may give the file size as 0: no ratio can be formed then.
    if (bmp_size <= 0) return QStringLiteral("---%");
    // Tenths of a per cent, rounded half up, in whole numbers: 324 / 800 is 405.
    const qint64 tenths = (mag_size * 2000 + bmp_size) / (2 * bmp_size);
    QString text;
    if (tenths / 10 != 0) text += QString::number(tenths / 10);
    text += QChar('.');
    if (tenths % 10 != 0) text += QString::number(tenths % 10);
    return text + QChar('%');
}

QString Size_Text(qint64 size) {
    return size < 0 ? QString::number(size) : QChar(' ') + QString::number(size);
}

QString Completion_Text(qint64 bmp_size, qint64 mag_size) {
    return QCoreApplication::translate("RunFrame", "コンバートが完了しました。") +
           QStringLiteral("\r\n\r\n") + Size_Text(bmp_size) + QStringLiteral(" →") +
           Size_Text(mag_size) + QStringLiteral(" [") + Ratio_Format(bmp_size, mag_size) +
           QStringLiteral("] )");
}

bool File_Probe(const QString& path, ProbeKind kind, ProbeOutcome* outcome) {
    ProbeOutcome result;
    const bool fit = Probe_Into(path, kind, result);
    if (outcome) *outcome = result;
    return fit;
}

QString Name_Absolute(const QString& name) {
    return name.isEmpty() ? name : QDir::current().absoluteFilePath(name);
}

}  // namespace wkaprone
