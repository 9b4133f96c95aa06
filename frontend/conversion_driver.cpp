#include "conversion_driver.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cerrno>
#include <optional>

#include "builtin_run.hpp"
#include "frm_kaprone.hpp"
#include "message_box.hpp"
#include "module.hpp"

namespace wkaprone {
namespace {

constexpr const char* kMagMagic = "MAKI02  ";
constexpr std::size_t kMachineBytes = 4;  // machine_code of the MAG header
constexpr std::size_t kUserBytes = 18;    // user_name of the MAG header

const QString kFileErrorTitle = QStringLiteral("ファイルエラー");
const QString kConfirmText = QStringLiteral("コンバートを開始します。\r\n\r\nよろしいですか？");
const QString kConfirmTitle = QStringLiteral("実行確認");
const QString kBusyText = QStringLiteral("コンバート中です。しばらくお待ち下さい。");
const QString kDoneTitle = QStringLiteral("完了表示");

QString Name_Line(const QString& label, const QString& name) {
    return QStringLiteral("\r\n\r\n  ( ") + label + QStringLiteral(" : ") + name +
           QStringLiteral(" )");
}

// A conversion that did not complete, naming the BMP file.
QString Failure_Text(const QString& name) {
    return QStringLiteral("コンバート出来ませんでした。") +
           Name_Line(QStringLiteral("FileName"), name);
}

QString Probe_Text(const QString& name) {
    return QStringLiteral("ファイルがオープン出来ません。") +
           Name_Line(QStringLiteral("FileName"), name);
}

// The run's busy state, left on every way out of the run.
class BusyState {
public:
    explicit BusyState(FrmKAPRONE& window) : window_(window) { window_.Busy_Set(true); }
    ~BusyState() { window_.Busy_Set(false); }
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

private:
    FrmKAPRONE& window_;
};

// The hourglass over the whole screen while the library works.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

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

// O_NONBLOCK: a name that leads to a pipe or a device must not hang the probe.
std::optional<struct stat> Regular_File(const QByteArray& name, int flags) {
    FileDescriptor file(::open(name.constData(), flags | O_NONBLOCK | O_CLOEXEC, 0666));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return status;
}

// The MAG file that the run's probe created: a run that does not complete removes it
// again, so that it leaves no file where there was none. Only the very file the probe
// made goes; a name that meanwhile leads elsewhere is left alone.
class CreatedMag {
public:
    CreatedMag(const QString& path, const ProbeOutcome& probe)
        : path_(probe.created ? QFile::encodeName(path) : QByteArray()), probe_(probe) {}
    ~CreatedMag() {
        struct stat status {};
        if (path_.isEmpty() || ::lstat(path_.constData(), &status) != 0) return;
        if (static_cast<quint64>(status.st_dev) == probe_.device &&
            static_cast<quint64>(status.st_ino) == probe_.inode) {
            ::unlink(path_.constData());
        }
    }
    CreatedMag(const CreatedMag&) = delete;
    CreatedMag& operator=(const CreatedMag&) = delete;
    // The run completed: the file is its output.
    void Keep() { path_.clear(); }

private:
    QByteArray path_;
    ProbeOutcome probe_;
};

}  // namespace

std::string MagPreamble(const std::string& machine_name, const std::string& user_name,
                        const std::string& memo_text) {
    return std::string(kMagMagic) + Text_Pad(machine_name, kMachineBytes) + ' ' +
           Text_Pad(user_name, kUserBytes) + ' ' + memo_text;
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
    return QStringLiteral("コンバートが完了しました。\r\n\r\n") + Size_Text(bmp_size) +
           QStringLiteral(" →") + Size_Text(mag_size) + QStringLiteral(" [") +
           Ratio_Format(bmp_size, mag_size) + QStringLiteral("] )");
}

bool File_Probe(const QString& path, ProbeKind kind, ProbeOutcome* outcome) {
    if (outcome) *outcome = ProbeOutcome{};
    if (path.isEmpty()) return false;
    const QByteArray name = QFile::encodeName(path);
    if (kind == ProbeKind::bmp) {
        const std::optional<struct stat> status = Regular_File(name, O_RDONLY);
        return status && status->st_size >= kBmpMinimumSize;
    }
    // Created here only if no file of the name exists; otherwise the existing one is
    // opened (a link that leads nowhere is followed and its target created, as before,
    // but counts as existing: whatever is not certainly this probe's own stays).
    if (const std::optional<struct stat> made = Regular_File(name, O_RDWR | O_CREAT | O_EXCL)) {
        if (outcome) {
            *outcome = ProbeOutcome{true, static_cast<quint64>(made->st_dev),
                                    static_cast<quint64>(made->st_ino)};
        }
        return true;
    }
    if (errno != EEXIST) return false;
    return Regular_File(name, O_RDWR | O_CREAT).has_value();
}

QString Name_Absolute(const QString& name) {
    return name.isEmpty() ? name : QDir::current().absoluteFilePath(name);
}

ConversionDriver::ConversionDriver(FrmKAPRONE& window) : window_(window) {}

void ConversionDriver::CmdRun_Click() {
    window_.Message_Show(QString());
    window_.FocusBox_Set(1);
    if (window_.Name_Check() != 0) return;
    window_.FocusBox_Set(2);
    if (window_.Name_Check() != 0) return;
    window_.FocusBox_Set(0);

    if (window_.Shared().RunConfirm != 0 &&
        Msg_Box(&window_, kConfirmText, kConfirmTitle, MsgButtons::yes_no, MsgIcon::question) !=
            MsgAnswer::yes) {
        return;
    }
    std::int16_t RunStatus = 0;
    if (window_.HighSpeed()) {
        Library_Convert(RunStatus);
    } else {
        Builtin_Convert(RunStatus);
    }
    if (RunStatus == 0) window_.Names_Clear();
    window_.BmpBox_Focus();
}

bool ConversionDriver::Files_Probe(const QString& bmp_path, const QString& mag_path,
                                   ProbeOutcome& mag_probe) {
    if (!File_Probe(bmp_path, ProbeKind::bmp)) {
        Msg_Box(&window_, Probe_Text(window_.BmpFileName()), kFileErrorTitle, MsgButtons::ok,
                MsgIcon::exclamation);
        return false;
    }
    if (!File_Probe(mag_path, ProbeKind::mag, &mag_probe)) {
        Msg_Box(&window_, Probe_Text(window_.MagFileName()), kFileErrorTitle, MsgButtons::ok,
                MsgIcon::exclamation);
        return false;
    }
    return true;
}

void ConversionDriver::RunDirectory_Failed(const RunDirectory& directory) {
    Msg_Box(&window_, Probe_Text(directory.Parent()), kFileErrorTitle, MsgButtons::ok,
            MsgIcon::exclamation);
}

void ConversionDriver::Library_Convert(std::int16_t& RunStatus) {
    // The probe, the library and the size measurement all see the same files: the names
    // are made absolute against the user's current directory once.
    const QString bmp_path = Name_Absolute(window_.BmpFileName());
    const QString mag_path = Name_Absolute(window_.MagFileName());
    ProbeOutcome mag_probe;
    if (!Files_Probe(bmp_path, mag_path, mag_probe)) {
        RunStatus = 1;
        return;
    }
    CreatedMag created(mag_path, mag_probe);
    SharedValues& shared = window_.Shared();
    const RunDirectory run_dir(shared.TempDir);
    if (!run_dir.Made()) {
        RunDirectory_Failed(run_dir);
        RunStatus = 1;
        return;
    }

    std::optional<WaitCursor> hourglass(std::in_place);
    BusyState busy(window_);
    QCoreApplication::processEvents();
    window_.Message_Show(kBusyText);
    QCoreApplication::processEvents();

    const std::string preamble = MagPreamble(shared.MachineName, shared.UserName, shared.MemoText);
    const QString library_path = Library_Locate(window_.ProgramDir());
    const KorumiLibrary::Status loaded = library_.Load(library_path);
    std::int16_t result = -1;
    if (loaded == KorumiLibrary::Status::bound) {
        result = library_.CNV_tomag()(QFile::encodeName(bmp_path).constData(),
                                      QFile::encodeName(mag_path).constData(), preamble.c_str(),
                                      QFile::encodeName(run_dir.Path()).constData());
    }
    hourglass.reset();
    window_.Message_Show(QString());

    if (loaded == KorumiLibrary::Status::no_library) {
        Msg_Box(&window_,
                QStringLiteral("変換ライブラリがロード出来ません。") +
                    Name_Line(QStringLiteral("FileName"), library_path),
                kFileErrorTitle, MsgButtons::ok, MsgIcon::exclamation);
        RunStatus = -1;
        return;
    }
    if (loaded == KorumiLibrary::Status::no_function) {
        Msg_Box(&window_,
                QStringLiteral("変換ライブラリに関数 ") + QString::fromLatin1(kConvertFunction) +
                    QStringLiteral(" がありません。") +
                    Name_Line(QStringLiteral("FileName"), library_path),
                kFileErrorTitle, MsgButtons::ok, MsgIcon::exclamation);
        RunStatus = -1;
        return;
    }
    if (result != 0) {
        Msg_Box(&window_, Failure_Text(window_.BmpFileName()), kFileErrorTitle, MsgButtons::ok,
                MsgIcon::exclamation);
        RunStatus = result;
        return;
    }
    created.Keep();
    Msg_Box(&window_, Completion_Text(QFileInfo(bmp_path).size(), QFileInfo(mag_path).size()),
            kDoneTitle, MsgButtons::ok, MsgIcon::information);
    RunStatus = 0;
    shared.MemoText = shared.MemoInitial;
}

void ConversionDriver::Builtin_Convert(std::int16_t& RunStatus) {
    const QString bmp_path = Name_Absolute(window_.BmpFileName());
    const QString mag_path = Name_Absolute(window_.MagFileName());
    ProbeOutcome mag_probe;
    if (!Files_Probe(bmp_path, mag_path, mag_probe)) {
        RunStatus = 1;
        return;
    }
    CreatedMag created(mag_path, mag_probe);
    SharedValues& shared = window_.Shared();
    const RunDirectory run_dir(shared.TempDir);
    if (!run_dir.Made()) {
        RunDirectory_Failed(run_dir);
        RunStatus = 1;
        return;
    }
    BusyState busy(window_);
    window_.Message_Show(QString());
    QCoreApplication::processEvents();

    const BuiltinRequest request{QFile::encodeName(bmp_path).toStdString(),
                                 QFile::encodeName(mag_path).toStdString(),
                                 MagPreamble(shared.MachineName, shared.UserName, shared.MemoText),
                                 QFile::encodeName(run_dir.Path()).toStdString()};
    BuiltinResult result;
    {
        WindowBuiltinView view(window_);
        korumi::Platform platform;
        result = Builtin_Run(request, view, platform);
    }
    switch (result.outcome) {
        case BuiltinOutcome::not_bmp:
            Msg_Box(&window_, QStringLiteral("このファイルはＢＭＰ形式ファイルではありません。"),
                    kFileErrorTitle, MsgButtons::ok, MsgIcon::exclamation);
            RunStatus = 1;
            return;
        case BuiltinOutcome::cannot_convert:
            Msg_Box(&window_, QStringLiteral("このファイルはコンバート出来ません。"),
                    kFileErrorTitle, MsgButtons::ok, MsgIcon::exclamation);
            RunStatus = 1;
            return;
        case BuiltinOutcome::failed:
            Msg_Box(&window_, Failure_Text(window_.BmpFileName()), kFileErrorTitle, MsgButtons::ok,
                    MsgIcon::exclamation);
            RunStatus = -1;
            return;
        case BuiltinOutcome::completed:
            break;
    }
    created.Keep();
    Msg_Box(
        &window_,
        Completion_Text(static_cast<qint64>(result.bmp_size), static_cast<qint64>(result.mag_size)),
        kDoneTitle, MsgButtons::ok, MsgIcon::information);
    RunStatus = 0;
    shared.MemoText = shared.MemoInitial;
}

}  // namespace wkaprone
