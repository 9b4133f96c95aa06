/*
 * Reads the start-up settings from a file of sections and key=value lines. Settings_Read fetches
 * one value at a time with Ini_Get, and each call opens and parses the file again through
 * Ini_ReadSection, which takes CP932 lines from Ini_Lines and splits them with Ini_SplitLine. A
 * missing file, section or key arrives as the empty text, which Ini_Number turns into 0, so a
 * failed read ends in defaults and not in an error.
 */
#include "settings.hpp"

#include <QFile>
#include <cmath>
#include <limits>

#include "cp932_text.hpp"
#include "korumi/cp932_chars.hpp"
#include "korumi/mag_format.hpp"
#include "module.hpp"

namespace wkaprone {
namespace {

bool Is_Blank(char c) {
    return c == ' ' || c == '\t';
}

// Section and key names of the settings file, in the file's code page.
struct IniNames {
    // Converted up front because sections and keys are compared byte by byte with lines that are
    // already CP932.
    std::string main = Utf8_ToCp932("メイン");
    std::string run_confirm = Utf8_ToCp932("実行確認");
    std::string convert = Utf8_ToCp932("コンバート");
    std::string speed = Utf8_ToCp932("処理速度");
    std::string header = Utf8_ToCp932("ヘッダ");
    std::string machine = Utf8_ToCp932("マシン名");
    std::string user = Utf8_ToCp932("ユーザー名");
    std::string memo = Utf8_ToCp932("メモ初期値");
    std::string search = Utf8_ToCp932("検索");
    std::string image = Utf8_ToCp932("画像表示");
};

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

std::string Trim_Blank(std::string_view text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && Is_Blank(text[first])) ++first;
    while (last > first && Is_Blank(text[last - 1])) --last;
    // Text of blanks alone leaves first equal to last, which gives the empty string.
    return std::string(text.substr(first, last - first));
}

void Ini_SplitLine(std::string_view line, std::string& key, std::string& value) {
    // The comment goes first, so "a=1;b=2" yields key "a" and value "1", and a value can't contain
    // a semicolon. Searching by byte is sound in CP932: second bytes start at 0x40, above both ';'
    // (0x3B) and '=' (0x3D).
    line = line.substr(0, line.find(';'));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        key = Trim_Blank(line);
        value.clear();
        return;
    }
    key = Trim_Blank(line.substr(0, equals));
    value = Trim_Blank(line.substr(equals + 1));
}

std::vector<std::string> Ini_Lines(const std::string& content) {
    std::string_view text = content;
    if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) text.remove_prefix(kUtf8Bom.size());
    // Bytes that are not valid UTF-8 are taken to be CP932 already and kept unchanged.
    const std::string bytes = Utf8_IsValid(text) ? Utf8_ToCp932(text) : std::string(text);

    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n') continue;
        lines.push_back(bytes.substr(start, i - start));
        // Steps over the LF of a CR LF pair; otherwise each pair would add an empty line, which
        // counts as an entry in a section.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Keeps a last line that has no line end; a file that ends with one gains no extra empty line.
    if (start < bytes.size()) lines.push_back(bytes.substr(start));
    return lines;
}

IniSection Ini_ReadSection(const QString& file, std::string_view section) {
    IniSection result;
    QFile ini(file);
    if (!ini.open(QIODevice::ReadOnly)) {
        result.error = 1;
        return result;
    }
    const QByteArray raw = ini.readAll();
    const std::string header = "[" + Cp932_UpperAscii(section) + "]";
    bool inside = false;
    for (const std::string& line : Ini_Lines(raw.toStdString())) {
        if (!inside) {
            // A prefix test: text after the closing bracket is ignored, but a blank before the
            // opening one prevents a match.
            inside = Cp932_UpperAscii(line).starts_with(header);
            continue;
        }
        if (line.starts_with('[')) break;
        // Blank and comment lines use up this room too, since they are stored with an empty key.
        if (result.count >= kIniSectionCapacity) break;
        std::string key;
        std::string value;
        Ini_SplitLine(line, key, value);
        result.keys.push_back(std::move(key));
        result.values.push_back(std::move(value));
        ++result.count;
    }
    return result;
}

std::string Ini_Get(const QString& file, std::string_view section, std::string_view key) {
    const IniSection entries = Ini_ReadSection(file, section);
    const std::string wanted = Cp932_UpperAscii(key);
    for (std::size_t i = 0; i < static_cast<std::size_t>(entries.count); ++i) {
        if (Cp932_UpperAscii(entries.keys[i]) == wanted) return entries.values[i];
    }
    return std::string();
}

int Ini_Number(std::string_view value) {
    std::size_t i = 0;
    double sign = 1.0;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        if (value[i] == '-') sign = -1.0;
        ++i;
    }
    double number = 0.0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
        number = number * 10.0 + (value[i] - '0');
    }
    if (i < value.size() && value[i] == '.') {
        double scale = 0.1;
        for (++i; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i, scale /= 10.0) {
            number += (value[i] - '0') * scale;
        }
    }
    // Halves round away from zero: "2.5" gives 3 and "-2.5" gives -3.
    const double rounded = std::round(sign * number);
    constexpr double kMax = std::numeric_limits<int>::max();
    constexpr double kMin = std::numeric_limits<int>::min();
    // Limits are applied before the cast, because converting a double outside the range of int is
    // undefined; a very long digit string ends here too.
    if (rounded > kMax) return std::numeric_limits<int>::max();
    if (rounded < kMin) return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

Settings Settings_Read(const QString& ini_file) {
    const IniNames names;
    Settings settings;
    settings.RunConfirm = Ini_Number(Ini_Get(ini_file, names.main, names.run_confirm));
    settings.LowSpeed = Ini_Number(Ini_Get(ini_file, names.convert, names.speed)) == 1;
    // The names are cut, at whole characters, to what their header fields and the header
    // dialog's boxes hold, so that the boxes show what the file gets and can be edited.
    const std::string machine = Ini_Get(ini_file, names.header, names.machine);
    const std::string user = Ini_Get(ini_file, names.header, names.user);
    settings.MachineName = korumi::cp932_whole_prefix(machine, korumi::machine_code_max);
    settings.UserName = korumi::cp932_whole_prefix(user, korumi::user_name_max);
    // Tested after the cut, so a missing entry and an empty one both get the default name.
    if (settings.UserName.empty()) settings.UserName = kDefaultUserName;
    settings.MemoText = Ini_Get(ini_file, names.header, names.memo);
    settings.MemoInitial = settings.MemoText;
    settings.ImageDisplay = Ini_Number(Ini_Get(ini_file, names.search, names.image));
    return settings;
}

QString IniFile_Locate(const QString& program_dir) {
    // The error is not passed on; the caller receives a file name either way.
    int error = 0;
    return Path_Check(program_dir, error) + QString::fromLatin1(kIniFileName);
}

}  // namespace wkaprone
