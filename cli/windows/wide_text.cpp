/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page, and turns a UTF-8 path into a whole
 * wide one. Each conversion runs twice, first without a buffer to learn the length, then into a
 * string of exactly that size. A path is widened, completed by Windows and handed to
 * extended_length_path.
 */
#include "wide_text.hpp"

#include <windows.h>

#include "extended_path.hpp"
#include "korumi/windows_handle.hpp"

namespace korumi::cli {

std::wstring widen(const std::string& utf8) {
    // Windows takes a length of zero as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
    return wide;
}

std::wstring windows_path(const std::string& utf8) {
    const std::wstring name = widen(utf8);
    if (name.empty() || name.starts_with(L"\\\\?\\")) return name;
    // A full path of 300 units makes the first call return 301; the second, given 301, returns 300
    // and ends the loop.
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return name;  // the call that opens it says why not
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n);  // n counts the terminating NUL when the buffer was too small
    }
    return extended_length_path(full);
}

std::string utf8_of(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

bool ansi_of(const std::wstring& wide, std::string& ansi) {
    ansi.clear();
    if (wide.empty()) return true;
    const int size = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    // Without best-fit mapping a look-alike counts as lossy too.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, nullptr, 0,
                                      nullptr, &lossy);
    if (n <= 0 || lossy) return false;
    ansi.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), size, ansi.data(), n, nullptr,
                        &lossy);
    return !lossy;
}

// Call it straight after the failed call: another Windows call may overwrite the code.
int last_windows_errno() {
    return errno_from_windows(GetLastError());
}

}  // namespace korumi::cli
