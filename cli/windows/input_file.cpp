// Opening and reading inputs on Windows: the name (UTF-8) opened with CreateFileW, shared
// for reading only, the handle not inheritable, given to a C runtime descriptor in binary
// mode.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "korumi/windows_handle.hpp"
#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

#ifndef IO_REPARSE_TAG_AF_UNIX
#define IO_REPARSE_TAG_AF_UNIX 0x80000023L
#endif

// A Unix domain socket is a reparse point of its own tag, which CreateFileW does not open.
bool is_socket(const std::wstring& path) {
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    const std::unique_ptr<void, decltype(&FindClose)> closing(search, &FindClose);
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           found.dwReserved0 == static_cast<DWORD>(IO_REPARSE_TAG_AF_UNIX);
}

}  // namespace

InputFile open_input(const std::string& path) {
    InputFile in;
    WinHandle handle(CreateFileW(windows_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        const DWORD attributes = GetFileAttributesW(windows_path(path).c_str());
        in.error = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                       ? EISDIR
                       : last_windows_errno();
        in.socket = is_socket(windows_path(path));
        return in;
    }
    in.regular = GetFileType(handle.get()) == FILE_TYPE_DISK;
    const int fd = descriptor_of(handle);
    if (fd < 0) {
        in.error = EMFILE;
        return in;
    }
    in.fd = UniqueFd(fd);
    return in;
}

InputFile open_input_at(DirAt dir, const std::string& name) {
    return open_input(name_in(dir, name));
}

// The descriptor's position moves, which nothing here relies on.
long long read_at(int fd, std::uint8_t* out, std::size_t count, std::uint64_t at, int& error) {
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (!ReadFile(handle_of(fd), out, want, &n, &where)) {
        const DWORD e = GetLastError();
        if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0;
        error = errno_from_windows(e);
        return -1;
    }
    return n;
}

long long read_some(int fd, std::uint8_t* out, std::size_t count, int& error) {
    DWORD n = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    if (!ReadFile(handle_of(fd), out, want, &n, nullptr)) {
        const DWORD e = GetLastError();
        // The writer of a pipe closed it: the end of the input.
        if (e == ERROR_HANDLE_EOF || e == ERROR_BROKEN_PIPE) return 0;
        error = errno_from_windows(e);
        return -1;
    }
    return n;
}

UniqueFd open_list(const std::string& path, int& error) {
    WinHandle handle(CreateFileW(windows_path(path).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) {
        error = last_windows_errno();
        return UniqueFd();
    }
    const int fd = descriptor_of(handle);
    if (fd < 0) error = EMFILE;
    return UniqueFd(fd);
}

}  // namespace korumi::cli
