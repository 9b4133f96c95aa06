// The reader of the settings file "wkaprone.ini": sections "[name]" of "key=value"
// lines, read once at start-up and never written. Texts are CP932 byte strings.
#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

namespace wkaprone {

inline constexpr const char* kIniFileName = "wkaprone.ini";

// Room for entries (lines) in one section; further lines of a section are not read.
inline constexpr int kIniSectionCapacity = 100;

// Spaces and tabs removed at both ends.
std::string Trim_Blank(std::string_view text);

// Drops a ";" comment, splits at the first "=" and trims key and value. A line without
// "=" is all key.
void Ini_SplitLine(std::string_view line, std::string& key, std::string& value);

struct IniSection {
    int count = 0;
    std::vector<std::string> keys;
    std::vector<std::string> values;
    int error = 0;  // 1: the file could not be opened
};

// The first section of that name (ASCII letters compared without regard to case).
IniSection Ini_ReadSection(const QString& file, std::string_view section);

// The value of the first entry with that key in the section; the empty text when the
// file, the section or the key is missing.
std::string Ini_Get(const QString& file, std::string_view section, std::string_view key);

// The content of a settings file as CP932 lines: a valid UTF-8 file (its BOM skipped) is
// converted first. CR LF, CR and LF each end a line.
std::vector<std::string> Ini_Lines(const std::string& content);

// A number read from the start of a value: an optional sign, digits and a decimal
// fraction, rounded to a whole number; anything else reads as 0.
int Ini_Number(std::string_view value);

// The start-up settings with their defaults.
struct Settings {
    int RunConfirm = 0;
    bool LowSpeed = false;
    std::string MachineName;
    std::string UserName;
    std::string MemoText;
    std::string MemoInitial;
    int ImageDisplay = 0;
};

inline constexpr const char* kDefaultUserName = "KAPRONE";

Settings Settings_Read(const QString& ini_file);

// IniFile: the settings file in the program's directory when that is writable, else the
// bare name, which is found in the current directory.
QString IniFile_Locate(const QString& program_dir);

}  // namespace wkaprone
