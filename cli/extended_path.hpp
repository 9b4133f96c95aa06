// The extended-length form of a Windows path ("\\?\C:\dir\name"), which the wide calls
// take beyond MAX_PATH (260 characters) whatever the system's settings, without the
// rewriting that Windows does to other names. The tool gives every name it opens this
// form (cli/windows/wide_text.cpp, after GetFullPathNameW has made it whole), so that long
// paths work without the user typing the prefix. Pure text, the same on every system.
#pragma once

#include <string>
#include <string_view>

namespace korumi::cli {

// An absolute path in its extended-length form:
//   C:\dir\name, C:/dir/name     -> \\?\C:\dir\name
//   \\server\share\dir           -> \\?\UNC\server\share\dir
// "/" becomes "\" (the prefix takes none), empty and "." segments go, ".." takes the
// segment before it away (never the drive or the share), and the dots and blanks that
// Windows drops go as it drops them: a single dot at the end of a segment, and every dot
// and blank at the end of the last one. A path that already has a prefix ("\\?\", "\??\",
// or a device's "\\.\") and one that is not absolute (relative, "\dir", "C:dir") are given
// back as they are.
std::wstring extended_length_path(std::wstring_view path);

}  // namespace korumi::cli
