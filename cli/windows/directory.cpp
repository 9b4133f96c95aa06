// The names below a directory on Windows: held as UTF-8 and looked at through their UTF-16
// form, "\" between them. Windows names ignore letter case, so two outputs that differ
// only in it are one. Windows opens nothing relative to a directory handle, so the
// directories the run holds are held against being renamed or removed, and the names in
// them are opened whole.
#include <windows.h>

#include <cerrno>
#include <cwctype>
#include <system_error>

#include "file_search.hpp"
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

// The directory as a whole name: "." for the empty one, and a drive's current directory
// ("C:") as "C:.".
std::wstring directory_name(const std::string& path) {
    if (path.empty()) return windows_path(".");
    return windows_path(path.back() == ':' ? path + "." : path);
}

// A directory held open without FILE_SHARE_DELETE, so that nobody can rename or remove it
// while the run holds it. Listing asks for FILE_LIST_DIRECTORY; otherwise only its
// attributes are asked for, so a folder that the user may add files to but not list
// serves. `follow`: a link or junction under the name is followed (as for any name the
// caller gives); otherwise it is refused.
OpenedDirectory open_held(const std::wstring& path, DirectoryUse use, bool follow) {
    OpenedDirectory dir;
    const DWORD access = use == DirectoryUse::listing ? FILE_LIST_DIRECTORY : FILE_READ_ATTRIBUTES;
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    WinHandle handle(CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, flags, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || !GetFileInformationByHandle(handle.get(), &info)) {
        dir.error = last_windows_errno();
        return dir;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        dir.error = ENOTDIR;
        return dir;
    }
    if (!follow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        dir.error = ELOOP;
        return dir;
    }
    dir.key = {info.dwVolumeSerialNumber,
               (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    const int fd = descriptor_of(handle);
    if (fd < 0) {
        dir.error = EMFILE;
        return dir;
    }
    dir.fd = UniqueFd(fd);
    return dir;
}

}  // namespace

OpenedDirectory open_directory(const std::string& path, DirectoryUse use) {
    return open_held(directory_name(path), use, true);
}

OpenedDirectory open_directory_at(DirAt parent, const std::string& name, DirectoryUse use) {
    return open_held(windows_path(name_in(parent, name)), use, false);
}

int make_directory_at(DirAt parent, const std::string& name) {
    if (CreateDirectoryW(windows_path(name_in(parent, name)).c_str(), nullptr)) return 0;
    return GetLastError() == ERROR_ALREADY_EXISTS ? EEXIST : last_windows_errno();
}

std::string name_in(DirAt dir, const std::string& name) {
    return dir.path.empty() || dir.path == "." ? name : joined(dir.path, name);
}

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
int read_directory(DirAt dir, const std::function<bool(std::string_view)>& wanted,
                   std::vector<DirEntry>& entries) {
    const std::string& path = dir.path;
    WIN32_FIND_DATAW found{};
    const FileSearch search(windows_path(joined(path, "*")), found);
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

// The output's whole normal path, in one letter case; beyond what the C++ library's
// calls take (MAX_PATH), the whole path that the wide calls are given.
std::string output_identity(const std::string& output) {
    std::error_code ec;
    fs::path whole = fs::weakly_canonical(path_of(output), ec);
    if (ec || whole.empty()) whole = fs::path(windows_path(output));
    return utf8_of(lower(whole.wstring()));
}

}  // namespace korumi::cli
