#include "window_test_support.hpp"

#include <QFile>
#include <QTest>

#include "cp932_text.hpp"
#include "frm_kaprone.hpp"
#include "korumi_library.hpp"
#include "settings.hpp"

namespace wkaprone {

ScriptedBoxes::ScriptedBoxes()
    : scope_([this](QWidget*, const MsgRequest& request) {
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

void ProgramDir::Library_Place(const QString& source) {
    QFile::copy(source, dir_.filePath(QString::fromLatin1(kLibraryFile)));
}

std::unique_ptr<FrmKAPRONE> Window_Start(const ProgramDir& program, PathSyntax syntax) {
    auto window = std::make_unique<FrmKAPRONE>(StartOptions{program.path(), syntax});
    window->Form_Show();
    if (!QTest::qWaitForWindowActive(window.get())) return nullptr;
    return window;
}

QString Fixture_Copy(const QString& fixture, const QString& dir, const QString& name) {
    const QString target = dir + "/" + name;
    QFile::copy(QStringLiteral(KORUMI_TEST_DATA "/") + fixture, target);
    return target;
}

QByteArray File_Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace wkaprone
