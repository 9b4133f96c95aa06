// Helpers of the window tests: a scripted answerer for the message boxes and a program
// directory with its own settings file and conversion library.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "message_box.hpp"
#include "module.hpp"

namespace wkaprone {

class FrmKAPRONE;

// A control of a window, found by the name the system gives it.
template <typename T = QWidget>
T* Find(QWidget* window, const char* name) {
    return window->findChild<T*>(QString::fromLatin1(name));
}

// A file's bytes; nothing when it cannot be read.
QByteArray File_Read(const QString& path);

// Records every box and answers it from the script: an OK box with OK, a Yes/No box with
// the next scripted answer (No when none is left, and `unscripted` is set).
class ScriptedBoxes {
public:
    ScriptedBoxes();
    void Answer_Next(MsgAnswer answer) { answers_.push_back(answer); }
    QList<MsgRequest> boxes;
    bool unscripted = false;
    std::function<void(const MsgRequest&)> on_box;  // sees the window while the box is up

private:
    std::deque<MsgAnswer> answers_;
    MsgAnswererScope scope_;
};

// A directory standing in for the program's own one.
class ProgramDir {
public:
    QString path() const { return dir_.path(); }
    void Ini_Write(const std::string& utf8_content, bool as_cp932 = true);
    // Places a library file beside the "program" under the library's file name.
    void Library_Place(const QString& source);

private:
    QTemporaryDir dir_;
};

// A main window started from the program directory, shown and active.
std::unique_ptr<FrmKAPRONE> Window_Start(const ProgramDir& program,
                                         PathSyntax syntax = host_path_syntax);

// A copy of a fixture from the test data in dir; returns the full name.
QString Fixture_Copy(const QString& fixture, const QString& dir, const QString& name);

// Makes a directory refuse new files for its lifetime, as a write-protected folder does:
// its write bits go and, when the tests run as root, so does this thread's power to write
// regardless of them (the capability is restored afterwards, the bits too).
class ReadOnlyDir {
public:
    explicit ReadOnlyDir(const QString& path);
    ~ReadOnlyDir();
    ReadOnlyDir(const ReadOnlyDir&) = delete;
    ReadOnlyDir& operator=(const ReadOnlyDir&) = delete;
    // True when a file really cannot be created in the directory now.
    bool Refuses() const;

private:
    QByteArray path_;
    unsigned mode_ = 0;
    bool capability_dropped_ = false;
};

// Presses keys as the keyboard does, through the X server: xdotool's key names, "alt+kana_HA"
// for a chord. True when xdotool sent them within `deadline_ms`.
bool Keys_Press(const QString& keys, int deadline_ms = 5000);

// The names of the files in dir (not below it) that the converters use as temporary
// files: kaprone.* of the built-in converter, krmi*.tmp of the library.
QStringList Temp_Files(const QString& dir);

}  // namespace wkaprone
