// The values that all windows of the program share from start-up to exit. The main
// window owns them and hands them to the dialogs and the conversion driver.
#pragma once

#include <QString>
#include <string>

namespace wkaprone {

inline constexpr const char* kVersionNumber = "2.12";

struct SharedValues {
    std::string MachineName;  // CP932; the MAG header holds 4 bytes of it
    std::string UserName;     // CP932; the MAG header holds 18 bytes of it
    std::string MemoText;     // CP932; the memo of the next conversion
    std::string MemoInitial;  // CP932; MemoText returns to it after each conversion
    QString TempDir;          // with its trailing separator; empty: the current directory
    int ImageDisplay = 0;     // the search dialog shows the picture of a BMP file
    int SearchState = 2;      // 0 while the search dialog is open, 2 once closed
    int RunConfirm = 0;       // ask before converting
    QString VersionText;      // "Version 2.12"
};

}  // namespace wkaprone
