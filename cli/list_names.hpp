// The names of a --files-from list, taken from its bytes. On POSIX a name is the bytes of
// its line as they stand. Lists made on Windows (dir /b > list.txt, Notepad, PowerShell)
// end their lines with CR LF, may begin with a byte-order mark and may be in UTF-16 or in
// the ANSI code page: with `windows_text` the names are read as Windows programs read
// text files and held as UTF-8.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korumi::cli {

struct ListReading {
    bool windows_text = false;
    // The bytes of one line in the ANSI code page as UTF-8; none when they are not text
    // there. Used with `windows_text` for a list without a byte-order mark that is not
    // valid UTF-8.
    std::function<std::optional<std::string>(std::string_view)> from_ansi;
};

struct ListNames {
    std::vector<std::string> names;
    std::string problem;  // not empty: the list cannot be read, and where ("line 3 ...")
};

// The names of the list's `bytes`, one a line or each ended by `separator` (NUL with -0);
// empty names are skipped.
ListNames list_names(std::string_view bytes, char separator, const ListReading& reading);

}  // namespace korumi::cli
