// What stands under a name, and the calls on open files, on Windows. Names (UTF-8) are
// looked at with the wide calls; a descriptor is the C runtime's, of a Windows handle.
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "korumi/windows_handle.hpp"
#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

// Opened with no access asked, so that share modes do not stand in the way; a link is
// followed.
WinHandle open_to_look(const std::string& name) {
    // FILE_FLAG_BACKUP_SEMANTICS lets the call open directories as well as files.
    return WinHandle(CreateFileW(windows_path(name).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// False when the name cannot be opened or asked about; callers then do not use info.
bool identity(const std::string& name, BY_HANDLE_FILE_INFORMATION& info) {
    const WinHandle handle = open_to_look(name);
    return handle && GetFileInformationByHandle(handle.get(), &info);
}

// FILETIME's 100-nanosecond ticks, split as FileTimes holds them.
void split(const FILETIME& time, std::int64_t& seconds, std::uint32_t& nanoseconds) {
    // 25,000,001 ticks become 2 seconds and 500,000,100 nanoseconds. Seconds count from FILETIME's
    // own start in 1601, not from 1970, so they suit joined_time() but not a Unix clock.
    const std::uint64_t ticks = (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
    seconds = static_cast<std::int64_t>(ticks / 10'000'000);
    nanoseconds = static_cast<std::uint32_t>(ticks % 10'000'000 * 100);
}

// The reverse of split(). What is below 100 nanoseconds is dropped: 2 seconds and 500,000,150
// nanoseconds give 25,000,001 ticks. A value that came from split() returns unchanged.
FILETIME joined_time(std::int64_t seconds, std::uint32_t nanoseconds) {
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(seconds) * 10'000'000 + nanoseconds / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace

// Filled by position, so the order must stay that of the fields of SystemTexts.
const SystemTexts system_texts = {
    ", Windows",
    "(default: %TEMP%)",
    "(UTF-8, UTF-16 with a byte-order mark, else the ANSI code page)",
    "Texts are written into the MAG header as CP932.",
    "LICENSE.txt",
};

// Asks for the attributes and for a handle, as either may be refused alone. With attributes but no
// handle, the name exists and its kind keeps its default value.
Standing stand(const std::string& path) {
    Standing s;
    const DWORD attributes = GetFileAttributesW(windows_path(path).c_str());
    const WinHandle handle = open_to_look(path);
    s.exists = attributes != INVALID_FILE_ATTRIBUTES || handle;
    if (!handle) return s;
    const DWORD type = GetFileType(handle.get());
    const bool directory =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    // Directory comes first because GetFileType calls a directory handle a disk file too, which
    // would make it regular.
    s.kind = directory                                          ? Standing::Kind::directory
             : type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE ? Standing::Kind::device
             : type == FILE_TYPE_DISK                           ? Standing::Kind::regular
                                                                : Standing::Kind::other;
    return s;
}

Standing stand_at(DirAt dir, const std::string& name) {
    return stand(name_in(dir, name));
}

// Volume and file index are put together as open_held() in directory.cpp does for its key, so the
// two forms must change together.
std::optional<FileKey> file_key_at(DirAt dir, const std::string& name) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!identity(name_in(dir, name), info)) return std::nullopt;
    return FileKey{info.dwVolumeSerialNumber,
                   (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

std::uint64_t regular_size_at(DirAt dir, const std::string& name) {
    return regular_size(name_in(dir, name));
}

// No Windows program hands a thumbnailer a file it holds open: thumbnail writes its output
// as every other output is written.
UniqueFd open_own_file(const std::string&) {
    // An empty UniqueFd tests false, which tells the caller that there is no such file.
    return {};
}

UniqueFd open_own_file_at(DirAt, const std::string&) {
    return {};
}

// Names of one file compare equal however they are spelt, hard links included. If either cannot be
// opened, the answer is false.
bool same_file(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return identity(a, x) && identity(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

namespace {

// Shared by file_id() and descriptor_id(), so that an id found by name can be compared with one
// found from an open descriptor.
FileId id_of(const BY_HANDLE_FILE_INFORMATION& info) {
    return FileId{info.dwVolumeSerialNumber,
                  (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

}  // namespace

std::optional<FileId> file_id(const std::string& name) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!identity(name, info)) return std::nullopt;
    return id_of(info);
}

// Asks the open file itself, so the answer holds even if its name has changed since.
std::optional<FileId> descriptor_id(int fd) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle_of(fd), &info)) return std::nullopt;
    return id_of(info);
}

// Reads attributes by name without opening the file. A size of 0 can mean an empty file, a
// directory or a name that cannot be looked at.
std::uint64_t regular_size(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(windows_path(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return 0;
    }
    return (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
}

// Windows has no names of a process's own descriptors.
std::optional<int> own_stream(const std::string& /*name*/) {
    return std::nullopt;
}

// Nor directories of devices and processes among the names of files.
bool in_system_tree(const std::string& /*name*/) {
    return false;
}

int stream_error(int fd) {
    return _get_osfhandle(fd) == -1 ? EBADF : 0;
}

// Writes to the handle directly, past the C runtime, so no LF is turned into CR LF. A size of 0
// returns success without a call.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    const HANDLE handle = handle_of(fd);
    while (size > 0) {
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so a larger size must be cut: 3 GiB goes as three pieces
        // of 1 GiB.
        const auto piece = static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
        if (!WriteFile(handle, data, piece, &n, nullptr)) {
            const DWORD e = GetLastError();
            // Both codes mean that the reader of the pipe has gone, and callers get the one errno
            // for it.
            return e == ERROR_NO_DATA || e == ERROR_BROKEN_PIPE ? EPIPE : errno_from_windows(e);
        }
        // Without this a write that succeeds with 0 bytes would repeat forever.
        if (n == 0) return EIO;
        data += n;
        size -= n;
    }
    return 0;
}

// OPEN_EXISTING means that a missing name is an error and never becomes a new file. The error is
// set only on failure, when the returned descriptor is empty.
UniqueFd open_device(const std::string& path, int& error) {
    WinHandle device(CreateFileW(windows_path(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device) {
        error = last_windows_errno();
        return UniqueFd();
    }
    const int fd = descriptor_of(device);
    if (fd < 0) error = EMFILE;
    return UniqueFd(fd);
}

// Returns 0 or the errno; size is left untouched on failure.
int descriptor_size(int fd, std::uint64_t& size) {
    LARGE_INTEGER n{};
    if (!GetFileSizeEx(handle_of(fd), &n)) return last_windows_errno();
    size = static_cast<std::uint64_t>(n.QuadPart);
    return 0;
}

std::optional<FileTimes> file_times(int fd) {
    FILETIME accessed{}, modified{};
    if (!GetFileTime(handle_of(fd), nullptr, &accessed, &modified)) return std::nullopt;
    FileTimes times;
    split(accessed, times.accessed_seconds, times.accessed_nanoseconds);
    split(modified, times.modified_seconds, times.modified_nanoseconds);
    return times;
}

// The null pointer leaves the file's creation time as it is; only the access and modification
// times are set.
int set_file_times(int fd, const FileTimes& times) {
    const FILETIME accessed = joined_time(times.accessed_seconds, times.accessed_nanoseconds);
    const FILETIME modified = joined_time(times.modified_seconds, times.modified_nanoseconds);
    return SetFileTime(handle_of(fd), nullptr, &accessed, &modified) ? 0 : last_windows_errno();
}

}  // namespace korumi::cli
