#include "conversion_driver.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstring>
#include <optional>

#include "builtin_run.hpp"
#include "frm_kaprone.hpp"
#include "message_box.hpp"
#include "module.hpp"
#include "run_reason.hpp"
#include "run_source.hpp"

namespace wkaprone {
namespace {

QString Tr(const char* text) {
    return QCoreApplication::translate("ConversionDriver", text);
}

QString Name_Line(const QString& label, const QString& name) {
    return QStringLiteral("\r\n\r\n  ( ") + label + QStringLiteral(" : ") + name +
           QStringLiteral(" )");
}

// A conversion that did not complete, with its reason, naming the BMP file.
QString Failure_Text(const QString& name, const QString& reason) {
    return Reason_Under(Tr(QT_TRANSLATE_NOOP("ConversionDriver", "コンバート出来ませんでした。")),
                        reason) +
           Name_Line(QStringLiteral("FileName"), name);
}

QString Probe_Text(const QString& name, const QString& reason) {
    return Reason_Under(Tr(QT_TRANSLATE_NOOP("ConversionDriver", "ファイルがオープン出来ません。")),
                        reason) +
           Name_Line(QStringLiteral("FileName"), name);
}

// Why a file failed its probe: the system's reason, or what the file is not.
QString Probe_Reason(const ProbeOutcome& probe, ProbeKind kind) {
    if (probe.os_error != 0) return QString::fromLocal8Bit(std::strerror(probe.os_error));
    return kind == ProbeKind::bmp
               ? QCoreApplication::translate("ConversionDriver",
                                             "54 バイト以上の通常のファイルではありません。")
               : QCoreApplication::translate("ConversionDriver", "通常のファイルではありません。");
}

// A picture the picture layer cannot make into one of 16 or 256 colours, with its reason.
QString Picture_RefusedText(const QString& name, const QString& reason) {
    return Reason_Under(
               Tr(QT_TRANSLATE_NOOP("ConversionDriver", "このファイルはコンバート出来ません。")),
               reason) +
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

// The frame that both runs share. Before the run: the two names made absolute against
// the user's current directory once (so the probes, the conversion and the size
// measurement all see the same files), the probes of both files, the run's own directory
// and the file the run converts (run_source.hpp); a failure there shows its message and
// ends the run before anything is disabled. During the run: the busy state, from the moment the run
// enters it to the end of the frame. After a completed run: the MAG file kept, the completion
// message, and the memo set back to its initial text. A MAG file that the probe created goes again
// when the run does not complete.
class RunFrame {
public:
    explicit RunFrame(FrmKAPRONE& window)
        : window_(window),
          bmp_path_(Name_Absolute(window.BmpFileName())),
          mag_path_(Name_Absolute(window.MagFileName())) {}
    RunFrame(const RunFrame&) = delete;
    RunFrame& operator=(const RunFrame&) = delete;

    // The header text, the probes and the run's own directory; false when the run ends
    // here. A header text that no reader could open is refused before any file is touched.
    bool Begin() {
        const SharedValues& shared = window_.Shared();
        header_ = MagPreamble(shared.MachineName, shared.UserName, shared.MemoText);
        if (header_.refused != korumi::PreambleField::none) {
            Msg_Box(&window_, Header_Refusal(header_.refused),
                    QCoreApplication::translate("ConversionDriver", "ヘッダ情報エラー"),
                    MsgButtons::ok, MsgIcon::exclamation);
            return false;
        }
        ProbeOutcome bmp_probe;
        ProbeOutcome mag_probe;
        if (!File_Probe(bmp_path_, ProbeKind::bmp, &bmp_probe)) {
            return Probe_Failed(window_.BmpFileName(), Probe_Reason(bmp_probe, ProbeKind::bmp));
        }
        if (!File_Probe(mag_path_, ProbeKind::mag, &mag_probe)) {
            return Probe_Failed(window_.MagFileName(), Probe_Reason(mag_probe, ProbeKind::mag));
        }
        created_.emplace(mag_path_, mag_probe);
        run_dir_.emplace(window_.Shared().TempDir);
        if (!run_dir_->Made()) return Probe_Failed(run_dir_->Parent(), QString());
        source_ = RunSource_Prepare(bmp_path_, run_dir_->Path());
        if (!source_.reason.isEmpty()) {
            Failed(Picture_RefusedText(window_.BmpFileName(), source_.reason));
            return false;
        }
        return true;
    }

    void Busy_Enter() { busy_.emplace(window_); }

    void Complete(qint64 bmp_size, qint64 mag_size) {
        created_->Keep();
        Msg_Box(&window_, Completion_Text(bmp_size, mag_size),
                Tr(QT_TRANSLATE_NOOP("ConversionDriver", "完了表示")), MsgButtons::ok,
                MsgIcon::information);
        SharedValues& shared = window_.Shared();
        shared.MemoText = shared.MemoInitial;
    }

    // The file error of a run that ends without a MAG file.
    void Failed(const QString& text) {
        Msg_Box(&window_, text, Tr(QT_TRANSLATE_NOOP("ConversionDriver", "ファイルエラー")),
                MsgButtons::ok, MsgIcon::exclamation);
    }

    // The file the run converts: the named one, or the plain BMP file made from it.
    const QString& BmpPath() const { return source_.path; }
    // The size the completion message gives: of the named file when the run converts a
    // BMP file made from it, else the run's own figure.
    qint64 Source_Size(qint64 run_size) const {
        return source_.made ? QFileInfo(bmp_path_).size() : run_size;
    }
    const QString& MagPath() const { return mag_path_; }
    const QString& TempDir() const { return run_dir_->Path(); }
    // The header text checked by Begin.
    const std::string& Preamble() const { return header_.text; }

private:
    bool Probe_Failed(const QString& name, const QString& reason) {
        Failed(Probe_Text(name, reason));
        return false;
    }

    FrmKAPRONE& window_;
    const QString bmp_path_;
    const QString mag_path_;
    korumi::ComposedHeaderText header_;
    RunSource source_;
    // Ended in the reverse order: the busy state, the run's directory, the MAG file made.
    std::optional<CreatedMag> created_;
    std::optional<RunDirectory> run_dir_;
    std::optional<BusyState> busy_;
};

}  // namespace

ConversionDriver::ConversionDriver(FrmKAPRONE& window) : window_(window) {}

void ConversionDriver::CmdRun_Click() {
    window_.Message_Show(QString());
    window_.FocusBox_Set(NameBox::bmp);
    if (window_.Name_Check() != 0) return;
    window_.FocusBox_Set(NameBox::mag);
    if (window_.Name_Check() != 0) return;
    window_.FocusBox_Set(NameBox::none);
    // An empty box is asked for, and the focus goes into it.
    if (window_.BmpFileName().isEmpty() || window_.MagFileName().isEmpty()) {
        const bool bmp = window_.BmpFileName().isEmpty();
        Msg_Box(&window_,
                bmp ? QCoreApplication::translate("ConversionDriver",
                                                  "ＢＭＰ形式のファイル名を入力してください。")
                    : QCoreApplication::translate(
                          "ConversionDriver",
                          "コンバートされるＭＡＧ形式のファイル名を入力してください。"),
                QCoreApplication::translate("ConversionDriver", "入力エラー"), MsgButtons::ok,
                MsgIcon::exclamation);
        if (bmp) {
            window_.BmpBox_Focus();
        } else {
            window_.MagBox_Focus();
        }
        return;
    }

    if (window_.Shared().RunConfirm != 0 &&
        Msg_Box(&window_,
                Tr(QT_TRANSLATE_NOOP("ConversionDriver",
                                     "コンバートを開始します。\r\n\r\nよろしいですか？")),
                Tr(QT_TRANSLATE_NOOP("ConversionDriver", "実行確認")), MsgButtons::yes_no,
                MsgIcon::question) != MsgAnswer::yes) {
        return;
    }
    std::int16_t RunStatus = 0;
    if (window_.HighSpeed()) {
        Library_Convert(RunStatus);
    } else {
        Builtin_Convert(RunStatus);
    }
    if (window_.Ending_Check() != 0) return;
    if (RunStatus == 0) window_.Names_Clear();
    window_.BmpBox_Focus();
}

void ConversionDriver::Library_Convert(std::int16_t& RunStatus) {
    RunFrame frame(window_);
    if (!frame.Begin()) {
        RunStatus = 1;
        return;
    }
    std::optional<WaitCursor> hourglass(std::in_place);
    frame.Busy_Enter();
    QCoreApplication::processEvents();
    window_.Message_Show(
        Tr(QT_TRANSLATE_NOOP("ConversionDriver", "コンバート中です。しばらくお待ち下さい。")));
    QCoreApplication::processEvents();

    const std::string& preamble = frame.Preamble();
    const QString library_path = Library_Locate(window_.ProgramDir());
    const KorumiLibrary::Status loaded = library_.Load(library_path);
    std::int16_t result = -1;
    if (loaded == KorumiLibrary::Status::bound) {
        result =
            library_.CNV_tomag()(QFile::encodeName(frame.BmpPath()).constData(),
                                 QFile::encodeName(frame.MagPath()).constData(), preamble.c_str(),
                                 QFile::encodeName(frame.TempDir()).constData());
    }
    hourglass.reset();
    window_.Message_Show(QString());
    // A signal that came while the library worked ends the run as a failure: a MAG file
    // the run created goes, one it replaced holds what the library wrote whole.
    if (window_.Ending_Check() != 0) {
        RunStatus = -1;
        return;
    }

    if (loaded == KorumiLibrary::Status::no_library) {
        // Named is the file beside the program, where a library is placed by hand; the
        // runtime name that was tried as well names no place.
        frame.Failed(
            Tr(QT_TRANSLATE_NOOP("ConversionDriver", "変換ライブラリがロード出来ません。")) +
            Name_Line(QStringLiteral("FileName"),
                      Library_Candidates(window_.ProgramDir()).front()));
        RunStatus = -1;
        return;
    }
    if (loaded == KorumiLibrary::Status::no_function) {
        frame.Failed(
            Tr(QT_TRANSLATE_NOOP("ConversionDriver", "変換ライブラリに関数 %1 がありません。"))
                .arg(QString::fromLatin1(kConvertFunction)) +
            Name_Line(QStringLiteral("FileName"), library_path));
        RunStatus = -1;
        return;
    }
    if (result != 0) {
        const KorumiLibrary::Reason reason = library_.Last_Reason();
        frame.Failed(Failure_Text(
            window_.BmpFileName(),
            reason.text.isEmpty() ? QString() : Library_Reason(reason.code, reason.text)));
        RunStatus = result;
        return;
    }
    frame.Complete(frame.Source_Size(QFileInfo(frame.BmpPath()).size()),
                   QFileInfo(frame.MagPath()).size());
    RunStatus = 0;
}

void ConversionDriver::Builtin_Convert(std::int16_t& RunStatus) {
    RunFrame frame(window_);
    if (!frame.Begin()) {
        RunStatus = 1;
        return;
    }
    frame.Busy_Enter();
    window_.Message_Show(QString());
    QCoreApplication::processEvents();

    const BuiltinRequest request{QFile::encodeName(frame.BmpPath()).toStdString(),
                                 QFile::encodeName(frame.MagPath()).toStdString(), frame.Preamble(),
                                 QFile::encodeName(frame.TempDir()).toStdString()};
    BuiltinResult result;
    {
        WindowBuiltinView view(window_);
        korumi::Platform platform;
        result = Builtin_Run(request, view, platform);
    }
    // Stopped by a signal, or completed just as one came: ended as a failed run, without
    // a message.
    if (result.outcome == BuiltinOutcome::interrupted || window_.Ending_Check() != 0) {
        RunStatus = -1;
        return;
    }
    switch (result.outcome) {
        case BuiltinOutcome::interrupted:
            break;
        case BuiltinOutcome::not_bmp:
            frame.Failed(Tr(QT_TRANSLATE_NOOP("ConversionDriver",
                                              "このファイルはＢＭＰ形式ファイルではありません。")));
            RunStatus = 1;
            return;
        case BuiltinOutcome::cannot_convert:
            frame.Failed(Reason_Under(
                Tr(QT_TRANSLATE_NOOP("ConversionDriver", "このファイルはコンバート出来ません。")),
                Builtin_Reason(result)));
            RunStatus = 1;
            return;
        case BuiltinOutcome::failed:
            frame.Failed(Failure_Text(window_.BmpFileName(), Builtin_Reason(result)));
            RunStatus = -1;
            return;
        case BuiltinOutcome::completed:
            break;
    }
    frame.Complete(frame.Source_Size(static_cast<qint64>(result.bmp_size)),
                   static_cast<qint64>(result.mag_size));
    RunStatus = 0;
}

}  // namespace wkaprone
