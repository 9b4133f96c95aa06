// The standard streams on Windows: standard input and output carry bytes (binary mode; in
// text mode the C runtime would stop reading at 0x1A, which every MAG file holds, and turn
// each LF written into CR LF), and a stream that is not there (a program started without
// a console) is opened on NUL.
//
// Text goes to a console as characters (WriteConsoleW), so the console's code page is
// never changed: nothing is left to restore however the program ends. Redirected, messages
// are written in the console's output code page, as Windows' own programs write theirs (cmd
// and PowerShell read a program's output in it, `type` shows a file in it; `chcp 65001`
// makes it UTF-8), and in UTF-8 without a console; data (help, info, --dry-run) stay UTF-8.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

// The one rule for "a terminal": a console, not merely a character device. The C runtime's
// isatty() says yes to NUL too, which would refuse `-o -` into NUL as binary output to a
// terminal.
bool is_console(HANDLE handle, DWORD& mode) {
    return GetConsoleMode(handle, &mode) != 0;
}

// ESC [ ... and the letter that ends it, taken out.
std::wstring without_escapes(const std::wstring& text) {
    std::wstring plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\x1b') {
            plain += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == L'[') {
            i += 2;
            while (i < text.size() && !(text[i] >= 0x40 && text[i] <= 0x7e)) ++i;
        }
    }
    return plain;
}

int write_console(HANDLE console, DWORD mode, std::string_view text) {
    std::wstring wide = widen(std::string(text));
    // The progress line's "\r\033[K" needs the console's escape sequences: they are turned
    // on for this write only, or left out where the console has none.
    bool turned_on = false;
    if (wide.find(L'\x1b') != std::wstring::npos && !(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        turned_on = SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT |
                                                ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        if (!turned_on) wide = without_escapes(wide);
    }
    int error = 0;
    const wchar_t* at = wide.data();
    std::size_t left = wide.size();
    while (left > 0) {
        // Pieces of at most 8,192 units, never between the two halves of a surrogate pair.
        std::size_t piece = std::min<std::size_t>(left, 8192);
        if (piece < left && at[piece - 1] >= 0xD800 && at[piece - 1] <= 0xDBFF) --piece;
        DWORD written = 0;
        if (!WriteConsoleW(console, at, static_cast<DWORD>(piece), &written, nullptr) ||
            written == 0) {
            error = last_windows_errno();
            break;
        }
        at += written;
        left -= written;
    }
    if (turned_on) SetConsoleMode(console, mode);
    return error;
}

// UTF-8 text in the code page `code_page`; a character it lacks becomes its default
// character, never a look-alike (WC_NO_BEST_FIT_CHARS, where the code page takes flags).
std::string in_code_page(std::string_view text, UINT code_page) {
    const std::wstring wide = widen(std::string(text));
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    int n = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
        flags = 0;
        n = WideCharToMultiByte(code_page, flags, wide.data(), size, nullptr, 0, nullptr, nullptr);
    }
    if (n <= 0) return std::string(text);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(code_page, flags, wide.data(), size, bytes.data(), n, nullptr, nullptr);
    return bytes;
}

}  // namespace

namespace {
bool closed_at_start[3] = {false, false, false};
}  // namespace

bool open_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) < 0) {
            closed_at_start[fd] = true;
            const int made = _wopen(L"NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
            if (made < 0) return false;
            if (made != fd) {
                const int moved = _dup2(made, fd);
                _close(made);
                if (moved != 0) return false;
            }
        }
        _setmode(fd, _O_BINARY);
    }
    return true;
}

bool standard_stream_was_closed(int fd) {
    return fd >= 0 && fd <= 2 && closed_at_start[fd];
}

// Windows has no signals for a closed pipe or a file size limit: a failed write is always
// only a failed write.
void ignore_write_signals() {}

bool is_terminal(int fd) {
    DWORD mode = 0;
    return is_console(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), mode);
}

int write_text(int fd, std::string_view text, TextUse use) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (is_console(handle, mode)) return write_console(handle, mode, text);
    const UINT code_page = use == TextUse::messages ? GetConsoleOutputCP() : 0;
    if (code_page == 0 || code_page == CP_UTF8)
        return write_all(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    const std::string bytes = in_code_page(text, code_page);
    return write_all(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace korumi::cli
