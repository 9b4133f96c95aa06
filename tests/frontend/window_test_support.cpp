/*
 * Supplies the fixtures the window tests run on: scripted answers to message boxes, a temporary
 * program directory, a started main window, a write-protected directory and key presses sent
 * through xdotool. A test fills its program directory first and then starts the window on that
 * path. The fixtures that change outside state, the thread's capability and a directory's mode,
 * put it back in their destructor.
 */
#include "window_test_support.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "cp932_text.hpp"
#include "frm_kaprone.hpp"
#include "korumi_library.hpp"
#include "settings.hpp"

namespace wkaprone {

ScriptedBoxes::ScriptedBoxes()
    : scope_([this](QWidget*, const MsgRequest& request) {
          // The request is recorded before the callback runs, so on_box already finds it as the
          // last entry of boxes.
          boxes.append(request);
          if (on_box) on_box(request);
          if (request.buttons == MsgButtons::ok) return MsgAnswer::ok;
          if (answers_.empty()) {
              unscripted = true;
              return MsgAnswer::no;
          }
          const MsgAnswer answer = answers_.front();
          answers_.pop_front();
          return answer;
      }) {}

void ProgramDir::Ini_Write(const std::string& utf8_content, bool as_cp932) {
    const std::string bytes = as_cp932 ? Utf8_ToCp932(utf8_content) : utf8_content;
    QFile file(dir_.filePath(QString::fromLatin1(kIniFileName)));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// QFile::copy does not overwrite, so a library file already in place stays as it is.
void ProgramDir::Library_Place(const QString& source) {
    QFile::copy(source, dir_.filePath(QString::fromLatin1(kLibraryFile)));
}

std::unique_ptr<FrmKAPRONE> Window_Start(const ProgramDir& program, PathSyntax syntax) {
    auto window = std::make_unique<FrmKAPRONE>(StartOptions{program.path(), syntax});
    window->Form_Show();
    // Null tells the caller that the window never became active; the window is destroyed on that
    // path.
    if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
    return window;
}

QString Fixture_Copy(const QString& fixture, const QString& dir, const QString& name) {
    const QString target = dir + "/" + name;
    QFile::copy(QStringLiteral(KORUMI_TEST_DATA "/") + fixture, target);
    return target;
}

namespace {

// The calling thread's capabilities (the raw calls: no library for them is needed).
bool Capabilities(bool get, __user_cap_data_struct (&data)[_LINUX_CAPABILITY_U32S_3]) {
    // Pid 0 means the calling thread; version 3 of the interface spreads the sets over two 32-bit
    // words, hence the array.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(get ? SYS_capget : SYS_capset, &header, data) == 0;
}

// CAP_DAC_OVERRIDE in or out of the thread's effective set; true when it was changed.
bool DacOverride_Set(bool on) {
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (!Capabilities(true, data)) return false;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    // No change counts as false, so ReadOnlyDir restores the capability only if its own
    // constructor dropped it.
    if (((data[0].effective & bit) != 0) == on) return false;
    // Only the effective set changes. The permitted set keeps the bit, which is what lets the
    // destructor raise it again.
    data[0].effective = on ? (data[0].effective | bit) : (data[0].effective & ~bit);
    return Capabilities(false, data);
}

}  // namespace

ReadOnlyDir::ReadOnlyDir(const QString& path) : path_(QFile::encodeName(path)) {
    struct stat status {};
    // Keeps the permission bits without the file type: 0755 is stored, and the chmod below then
    // sets 0555.
    if (::stat(path_.constData(), &status) == 0) mode_ = status.st_mode & 07777;
    ::chmod(path_.constData(), mode_ & ~0222u);
    capability_dropped_ = DacOverride_Set(false);
}

ReadOnlyDir::~ReadOnlyDir() {
    if (capability_dropped_) DacOverride_Set(true);
    ::chmod(path_.constData(), mode_);
}

bool ReadOnlyDir::Refuses() const {
    const QByteArray probe = path_ + "/write-test";
    // Any failure to open counts as a refusal, and with O_EXCL that includes a probe file that
    // already exists.
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
}

QStringList Temp_Files(const QString& dir) {
    return QDir(dir).entryList({"kaprone.*", "krmi*.tmp"},
                               QDir::Files | QDir::Hidden | QDir::System);
}

QByteArray File_Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Keys_Press(const QString& keys, int deadline_ms) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
    if (!xdotool.waitForStarted()) return false;
    // Waits with the event loop running, so the windows under test handle the keys, and timers
    // fire, while xdotool is still at work. If the deadline passes, QProcess's destructor kills
    // the process.
    if (!QTest::qWaitFor([&xdotool] { return xdotool.state() == QProcess::NotRunning; },
                         deadline_ms))
        return false;
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

}  // namespace wkaprone
