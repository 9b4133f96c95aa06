// The names below a directory on Windows: held as UTF-8 and looked at through their UTF-16
// form, "\" between them. Windows names ignore letter case, so two outputs that differ
// only in it are one.
#include <windows.h>

#include <cwctype>
#include <system_error>

#include "korumi/windows_handle.hpp"
#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace fs = std::filesystem;
namespace {

std::wstring lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The handle of a directory search, closed when done.
class Search {
public:
    Search(const std::wstring& pattern, WIN32_FIND_DATAW& found)
        : handle_(FindFirstFileW(pattern.c_str(), &found)) {}
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
    ~Search() {
        if (*this) FindClose(handle_);
    }
    explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

}  // namespace

fs::path path_of(const std::string& name) {
    return fs::path(widen(name));
}

std::string name_of(const fs::path& path) {
    return utf8_of(path.wstring());
}

std::string joined(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    const char last = base.back();
    return last == '\\' || last == '/' || last == ':' ? base + name : base + "\\" + name;
}

// A link or junction to a directory is a reparse point that -r does not enter; a link to
// a file counts when it leads to a regular one.
int read_directory(const std::string& path, const std::function<bool(std::string_view)>& wanted,
                   std::vector<DirEntry>& entries) {
    WIN32_FIND_DATAW found{};
    const Search search(widen(joined(path, "*")), found);
    if (!search) {
        const DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND ? 0 : last_windows_errno();
    }
    do {
        const std::wstring wide = found.cFileName;
        if (wide == L"." || wide == L"..") continue;
        const std::string name = utf8_of(wide);
        const DWORD attributes = found.dwFileAttributes;
        const bool reparse = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!reparse) entries.push_back({name, true});
        } else if (wanted(name) &&
                   (!reparse || stand(joined(path, name)).kind == Standing::Kind::regular)) {
            entries.push_back({name, false});
        }
    } while (FindNextFileW(search.get(), &found));
    const DWORD e = GetLastError();
    return e == ERROR_NO_MORE_FILES ? 0 : errno_from_windows(e);
}

// The output's whole normal path, in one letter case.
std::string output_identity(const std::string& output) {
    std::error_code ec;
    return utf8_of(lower(fs::weakly_canonical(path_of(output), ec).wstring()));
}

}  // namespace korumi::cli
