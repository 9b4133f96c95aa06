// The conventions of names on Windows. cmd passes "*.bmp" on as it stands: the program
// expands the wildcards of its operands itself, as the C runtime's start-up code of
// Windows programs does, and lists made by Windows programs are text in Windows' own
// encodings.
#include <windows.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "file_search.hpp"
#include "korumi/error.hpp"
#include "korumi/translation.hpp"
#include "korumi/windows_handle.hpp"
#include "name_rules.hpp"
#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

// The text in one letter case, as the file system compares names.
std::wstring folded(const std::wstring& text) {
    if (text.empty()) return text;
    const int size = static_cast<int>(text.size());
    std::wstring out(text.size(), L'\0');
    if (!LCMapStringW(LOCALE_INVARIANT, LCMAP_LOWERCASE, text.data(), size, out.data(), size))
        return text;
    return out;
}

// The folder part of an operand, as given: up to its last "\" or "/", or a drive's "C:".
std::size_t folder_size(const std::string& operand) {
    const std::size_t slash = operand.find_last_of("\\/");
    if (slash != std::string::npos) return slash + 1;
    return operand.size() >= 2 && operand[1] == ':' ? 2 : 0;
}

std::optional<std::string> ansi_to_utf8(std::string_view bytes) {
    const int size = static_cast<int>(bytes.size());
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (n <= 0) return std::nullopt;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), n);
    return utf8_of(wide);
}

}  // namespace

const NameConventions name_conventions = {true};

// The folder is listed whole and each long name matched here: FindFirstFileW would also
// match the short 8.3 names ("*.htm" finding "page.html" through "PAGE~1.HTM"). Hidden
// and system files are left out, as cmd's own dir and copy leave them out of "*.bmp".
OperandNames expand_operand(const std::string& operand) {
    // "\\?\" begins a whole path, whose "?" is no wildcard; "\\.\" names a device.
    const bool whole = operand.starts_with("\\\\?\\") || operand.starts_with("//?/");
    if (operand.starts_with("\\\\.\\") || operand.starts_with("//./") ||
        !has_wildcards(std::string_view(operand).substr(whole ? 4 : 0)))
        return {{operand}, {}};
    const std::string folder = operand.substr(0, folder_size(operand));
    if (has_wildcards(std::string_view(folder).substr(whole ? 4 : 0)))
        return {{}, translate("wildcards stand only in the last part of a name")};
    const std::string pattern = utf8_of(folded(widen(operand.substr(folder.size()))));
    struct Found {
        std::string key, name;
    };
    std::vector<Found> found;
    WIN32_FIND_DATAW entry{};
    const FileSearch search(widen(folder) + L"*", entry);
    DWORD error = search ? ERROR_SUCCESS : GetLastError();
    if (search) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L".." ||
                (entry.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
                continue;
            std::string key = utf8_of(folded(name));
            if (wildcard_match(pattern, key)) found.push_back({std::move(key), utf8_of(name)});
        } while (FindNextFileW(search.get(), &entry));
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS && error != ERROR_NO_MORE_FILES && error != ERROR_FILE_NOT_FOUND) {
        const std::string shown = folder.empty() ? std::string(".") : folder;
        return {{},
                std::string(translate("cannot read the folder")) + " " + shown + ": " +
                    os_error_text(errno_from_windows(error))};
    }
    if (found.empty()) return {{}, translate("matches no file")};
    // By name in one letter case, then as written: the same order on every run.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.key != b.key ? a.key < b.key : a.name < b.name;
    });
    OperandNames names;
    for (const Found& f : found) names.names.push_back(folder + f.name);
    return names;
}

ListReading list_reading() {
    return {true, ansi_to_utf8};
}

// Asked for deletion alone and sharing everything: only another program's open handle
// that shares no deletion stands in the way.
bool held_by_another_program(const std::string& path) {
    const WinHandle handle(
        CreateFileW(widen(path).c_str(), DELETE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !handle && GetLastError() == ERROR_SHARING_VIOLATION;
}

}  // namespace korumi::cli
