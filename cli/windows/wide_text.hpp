// Names on Windows: the tool holds them as UTF-8 (as its parts on POSIX hold the bytes of
// the command line) and turns them back into UTF-16 at every Windows call, so that any
// name the command line gave reaches its file; only what the library's C interface needs
// as text in the ANSI code page is narrowed, and refused where it does not fit.
#pragma once

#include <string>

namespace korumi::cli {

std::wstring widen(const std::string& utf8);
// A name as the wide calls that open, look at, make or list it take it: whole
// (GetFullPathNameW: relative to the current folder, or to a drive's own, "." and ".."
// resolved as Windows does) and in its extended-length form ("\\?\C:\...",
// extended_path.hpp), so that a path beyond MAX_PATH works without the user typing the
// prefix. A device ("NUL", "\\.\COM1") stays a device; an empty name stays empty. Relative
// names are resolved against the current folder, which the tool never changes, so the
// threads of a batch may ask at any time.
std::wstring windows_path(const std::string& utf8);
std::string utf8_of(const std::wstring& wide);
// The name in the ANSI code page; false when a character has no exact place there.
bool ansi_of(const std::wstring& wide, std::string& ansi);
// errno for the calling thread's last Windows error (GetLastError).
int last_windows_errno();

}  // namespace korumi::cli
