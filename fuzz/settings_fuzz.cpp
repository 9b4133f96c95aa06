// The settings reader and the name checks of the desktop converter. The input bytes are
// a settings file (read whole by Settings_Read and by section with Ini_Get), its lines
// are split, trimmed and read as numbers, and the same bytes are typed names for
// Path_Split and Name_Complete in both path syntaxes. Besides the sanitizers: the parts of
// a name put together again give the name, and a completed name ends in its extension.
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

#include "cp932_text.hpp"
#include "fuzz_support.hpp"
#include "name_check.hpp"
#include "settings.hpp"

namespace {

using korumi::fuzz::fail;
using namespace wkaprone;

void check_lines(const std::string& content) {
    for (const std::string& line : Ini_Lines(content)) {
        if (line.find_first_of("\r\n") != std::string::npos) fail("a line without its end");
        std::string key, value;
        Ini_SplitLine(line, key, value);
        if (key != Trim_Blank(key) || value != Trim_Blank(value)) fail("trimmed key and value");
        if (key.find(';') != std::string::npos || value.find(';') != std::string::npos)
            fail("no comment in key or value");
        (void)Ini_Number(value);
        (void)Cp932_UpperAscii(line);
    }
}

void check_name(const QString& name, PathSyntax syntax) {
    const PathParts parts = Path_Split(name, syntax);
    if (syntax == PathSyntax::posix && (!parts.drive.isEmpty() || parts.error))
        fail("no drive part in the POSIX syntax");
    if (!parts.error && syntax == PathSyntax::posix &&
        parts.drive + parts.directory + parts.file != name)
        fail("the parts make up the name");
    if (parts.file.contains(syntax == PathSyntax::dos ? QChar('\\') : QChar('/')))
        fail("no separator in the file part");
    for (NameKind kind : {NameKind::bmp, NameKind::mag}) {
        const NameCheckResult r = Name_Complete(name, kind, syntax);
        if (r.error || r.name.isEmpty()) continue;
        const QString ext = kind == NameKind::bmp ? QStringLiteral(".bmp") : QStringLiteral(".mag");
        if (!r.name.endsWith(ext, Qt::CaseInsensitive))
            fail("the completed name has its extension");
        if (r.search != (r.parts.file.contains('*') || r.parts.file.contains('?')))
            fail("search says whether the file part holds a wildcard");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static korumi::fuzz::ScratchDir dir;
    static const std::string ini = dir.file("wkaprone.ini");
    const std::string content(reinterpret_cast<const char*>(data), size);
    korumi::fuzz::write_file(ini, data, size);

    const QString file = QString::fromStdString(ini);
    const Settings s = Settings_Read(file);
    if (s.UserName.empty()) fail("a user name, or the default");
    if (s.MemoInitial != s.MemoText) fail("the memo starts as its initial value");
    // A section and a key named by the file's own first line.
    const std::vector<std::string> lines = Ini_Lines(content);
    if (!lines.empty()) {
        std::string key, value;
        Ini_SplitLine(lines.front(), key, value);
        (void)Ini_Get(file, key, value);
        (void)Ini_ReadSection(file, key);
    }
    check_lines(content);

    // Names are short; the first 300 bytes are plenty.
    const std::string typed = content.substr(0, 300);
    for (const QString& name : {QString::fromUtf8(typed), Cp932_ToUnicode(typed)}) {
        check_name(name, PathSyntax::dos);
        check_name(name, PathSyntax::posix);
    }
    return 0;
}
