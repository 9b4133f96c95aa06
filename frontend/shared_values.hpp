// The values that all windows of the program share from start-up to exit. The main
// window owns them and hands them to the dialogs and the conversion driver.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace wkaprone {

// The programs' version number ("2.12"), as the build gives it.
extern const char* const kVersionNumber;

// SearchState: where the file search dialog stands.
enum class SearchPhase : std::uint8_t {
    open = 0,    // the dialog is shown and the main window waits for it
    closed = 2,  // the dialog has been closed (a name chosen or the search cancelled)
};

struct SharedValues {
    std::string MachineName;  // CP932; the MAG header holds 4 bytes of it
    std::string UserName;     // CP932; the MAG header holds 17 bytes of it
    std::string MemoText;     // CP932; the memo of the next conversion
    std::string MemoInitial;  // CP932; MemoText returns to it after each conversion
    QString TempDir;          // with its trailing separator; empty: the current directory
    int ImageDisplay = 0;     // the search dialog shows the picture of a BMP file
    SearchPhase SearchState = SearchPhase::closed;
    int RunConfirm = 0;   // ask before converting
    QString VersionText;  // "Version " and the version number
};

}  // namespace wkaprone
