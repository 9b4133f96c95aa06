// The platform layer on Windows, with the result rules of platform.hpp. Files are opened
// with CreateFileA (the caller's path bytes, in the ANSI code page, as the original
// interface passed them) and read and written with ReadFile, WriteFile and
// SetFilePointerEx. A File holds a C runtime descriptor of its handle (_open_osfhandle),
// so a descriptor that a caller hands over (InputSource::descriptor, OutputSink::descriptor)
// is one of those too. No handle is inheritable: a program the caller starts gets none.
//
// Identities are the volume serial number and the file index of GetFileInformationByHandle.
// A temporary file is made with CREATE_NEW (a name that exists, a link too, is refused),
// shared with nobody (no other program can open, write, rename or remove it while the
// conversion holds it) and FILE_FLAG_DELETE_ON_CLOSE, so that the system removes it when
// its last handle closes, on every path. Narrower than on POSIX: a temporary directory is
// only named (an open directory descriptor, temp_dir_fd, is refused), links are known only
// by the identity of the file they lead to, and sparse files are read as they are.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <utility>

#include "korumi/platform.hpp"
#include "korumi/windows_handle.hpp"

namespace korumi {

int errno_from_windows(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        // Another program holds the file: said as such (os_error_text), not as a refusal
        // of the user's rights.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_PARAMETER:
        case ERROR_NEGATIVE_SEEK:
            return EINVAL;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        default:
            return EIO;
    }
}

HANDLE handle_of(int fd) {
    return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(_get_osfhandle(fd));
}

int descriptor_of(WinHandle& handle) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY);
    if (fd >= 0) handle.release();
    return fd;
}

namespace {

int last_errno() {
    return errno_from_windows(GetLastError());
}

// A second handle of the same open file (the same position), not inheritable.
HANDLE duplicate(HANDLE handle) {
    HANDLE copy = INVALID_HANDLE_VALUE;
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        return INVALID_HANDLE_VALUE;
    }
    return copy;
}

bool handle_identity(HANDLE handle, FileId& id) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return false;
    id = {info.dwVolumeSerialNumber,
          (std::uint64_t{info.nFileIndexHigh} << 32) | std::uint64_t{info.nFileIndexLow}};
    return true;
}

// What a name leads to now. Opened for no access at all, which no share mode refuses, and
// with backup semantics, which opens directories too; `follow`: a link is followed.
bool name_identity_of(const std::string& path, FileId& id, bool follow) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    WinHandle handle(CreateFileA(path.c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, flags, nullptr));
    return handle && handle_identity(handle.get(), id);
}

bool is_disk_file(HANDLE handle) {
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

bool seek_handle(HANDLE handle, std::uint64_t position) {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    return SetFilePointerEx(handle, to, nullptr, FILE_BEGIN) != 0;
}

// Up to `count` bytes, on after short reads; the count read, or -1 with the reason in
// `error`. A pipe whose writer went away has simply ended.
std::int32_t read_handle(HANDLE handle, std::uint8_t* out, std::uint32_t count, int& error) {
    std::uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!ReadFile(handle, out + done, count - done, &n, nullptr)) {
            if (GetLastError() == ERROR_BROKEN_PIPE) break;
            error = last_errno();
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return static_cast<std::int32_t>(done);
}

}  // namespace

std::size_t name_start(std::string_view path) {
    // A trail byte of a double-byte character of the ANSI code page may be 0x5C ("\"):
    // only a byte that begins a character separates.
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        if (c == '/' || c == '\\' || c == ':') {
            start = i + 1;
        } else if (IsDBCSLeadByte(static_cast<BYTE>(c)) && i + 1 < path.size()) {
            ++i;
        }
    }
    return start;
}

bool ends_in_double_byte(std::string_view text) {
    // Character by character from the start: only there is a lead byte known as one.
    for (std::size_t i = 0; i < text.size();) {
        const bool lead = IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size();
        const std::size_t size = lead ? 2 : 1;
        if (i + size == text.size()) return lead;
        i += size;
    }
    return false;
}

// The last part of a path: what a call on the file is said to be on.
static std::string_view base_name(std::string_view path) {
    return path.substr(name_start(path));
}

// A counted CreateFileA: INVALID_HANDLE_VALUE with the error 0 when the platform refuses
// the call. Handles are never inherited (no security attributes).
static HANDLE open_counted(Platform& platform, PlatformOp op, const std::string& path, DWORD access,
                           DWORD share, DWORD disposition, DWORD flags) {
    if (!platform.begin(op, base_name(path))) {
        SetLastError(ERROR_SUCCESS);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// ---- files

File File::open_read(Platform& platform, const std::string& path) {
    // Shared for reading only: the source cannot change while it is converted. A named
    // pipe opens without waiting; a directory does not open at all.
    WinHandle handle(open_counted(platform, PlatformOp::open, path, GENERIC_READ, FILE_SHARE_READ,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    if (!handle) {
        const int error = last_errno();
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return failed(EISDIR);
        return failed(error);
    }
    const int fd = descriptor_of(handle);
    if (fd < 0) return failed(EMFILE);
    platform.note_file(+1);
    return about(File(platform, fd), base_name(path));
}

File File::create(Platform& platform, const std::string& path) {
    WinHandle handle(open_counted(platform, PlatformOp::create, path, GENERIC_WRITE,
                                  FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!handle) return failed(last_errno());
    const int fd = descriptor_of(handle);
    if (fd < 0) return failed(EMFILE);
    platform.note_file(+1);
    return about(File(platform, fd), base_name(path));
}

File File::attach(Platform& platform, const InputSource& source) {
    if (source.fd() < 0) return from_memory(platform, source);
    const HANDLE handle = handle_of(source.fd());
    if (handle == INVALID_HANDLE_VALUE) return failed(EBADF);
    if (is_disk_file(handle) && !seek_handle(handle, 0)) return failed(last_errno());
    platform.note_file(+1);
    return about(File(platform, source.fd(), false), "the source");
}

File File::attach(Platform& platform, OutputSink& sink) {
    if (sink.bytes()) {
        sink.bytes()->clear();
        return about(to_memory(platform, *sink.bytes()), "the destination");
    }
    // Like a file created by name, the destination starts empty.
    const HANDLE handle = handle_of(sink.fd());
    if (handle == INVALID_HANDLE_VALUE) return failed(EBADF);
    if (is_disk_file(handle) && (!seek_handle(handle, 0) || !SetEndOfFile(handle)))
        return failed(last_errno());
    platform.note_file(+1);
    return about(File(platform, sink.fd(), false), "the destination");
}

bool File::is_regular() const {
    if (in_bytes_ || out_bytes_) return true;
    const HANDLE handle = handle_of(fd_);
    BY_HANDLE_FILE_INFORMATION info{};
    return is_disk_file(handle) && GetFileInformationByHandle(handle, &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::int32_t File::read(void* buffer, std::uint32_t count) {
    if (!is_open() || count > block_limit || !platform_->begin(PlatformOp::read, subject_))
        return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (in_bytes_ || out_bytes_) return read_memory(position_, out, count);
    return read_handle(handle_of(fd_), out, count, error_);
}

std::int32_t File::write(const void* data, std::uint32_t count) {
    if (!is_open() || count > block_limit || !platform_->begin(PlatformOp::write, subject_))
        return -1;
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (in_bytes_ || out_bytes_) return write_memory(in, count);
    const HANDLE handle = handle_of(fd_);
    std::uint32_t done = 0;
    while (done < count) {
        DWORD n = 0;
        if (!WriteFile(handle, in + done, count - done, &n, nullptr) || n == 0) {
            error_ = n == 0 && GetLastError() == ERROR_SUCCESS ? EIO : last_errno();
            return -1;
        }
        done += n;
    }
    return static_cast<std::int32_t>(done);
}

bool File::seek(std::uint32_t position) {
    if (!is_open() || !platform_->begin(PlatformOp::seek, subject_)) return false;
    if (in_bytes_ || out_bytes_) {
        position_ = position;
        return true;
    }
    if (seek_handle(handle_of(fd_), position)) return true;
    error_ = last_errno();
    return false;
}

std::int32_t File::read_at(std::uint32_t position, void* buffer, std::uint32_t count) {
    if (!is_open() || count > block_limit || !platform_->begin(PlatformOp::seek, subject_) ||
        !platform_->begin(PlatformOp::read, subject_)) {
        return -1;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    if (in_bytes_ || out_bytes_) return read_memory(position, out, count);
    const HANDLE handle = handle_of(fd_);
    if (!seek_handle(handle, position)) {
        error_ = last_errno();
        return -1;
    }
    return read_handle(handle, out, count, error_);
}

std::int64_t File::size() const {
    if (in_bytes_) return static_cast<std::int64_t>(in_size_);
    if (out_bytes_) return static_cast<std::int64_t>(out_bytes_->size());
    LARGE_INTEGER size;
    if (fd_ < 0 || !GetFileSizeEx(handle_of(fd_), &size)) return -1;
    return size.QuadPart;
}

// Windows tells allocated ranges only through a device control: every position is taken
// to hold data, which the result rules allow ("cannot tell").
std::int64_t File::next_data(std::uint64_t from) const {
    return static_cast<std::int64_t>(from);
}

bool File::identity(FileId& id) const {
    return fd_ >= 0 && handle_identity(handle_of(fd_), id);
}

bool File::is_same_file(const std::string& path) const {
    FileId mine;
    FileId other;
    return identity(mine) && name_identity_of(path, other, true) && mine == other;
}

void File::close() {
    if (!is_open()) return;
    if (fd_ >= 0 && owns_fd_) _close(fd_);
    fd_ = -1;
    in_bytes_ = nullptr;
    out_bytes_ = nullptr;
    platform_->note_file(-1);
}

// ---- removal and temporary files

TempFile::TempFile(Platform& platform, std::string path)
    : platform_(&platform), dir_fd_(-1), name_(path), path_(std::move(path)) {}

// Windows opens no file relative to a directory handle: the descriptor is kept only to
// refuse the files (EINVAL), never to make them somewhere the caller did not mean.
TempFile::TempFile(Platform& platform, int dir_fd, std::string name, std::string path)
    : platform_(&platform), dir_fd_(dir_fd), name_(std::move(name)), path_(std::move(path)) {}

TempFile::TempFile(Platform& platform, InMemory, std::string name)
    : platform_(&platform), dir_fd_(-1), path_(std::move(name)), in_memory_(true) {}

bool TempFile::remove_name() {
    if (!platform_->begin(PlatformOp::remove, base_name(name_))) return false;
    if (dir_fd_ >= 0) {
        errno = EINVAL;
        return false;
    }
    if (DeleteFileA(name_.c_str())) return true;
    const DWORD error = GetLastError();
    errno = errno_from_windows(error);
    return error == ERROR_FILE_NOT_FOUND;
}

File TempFile::create_new() {
    armed_ = true;
    if (in_memory_) return create_in_memory();
    if (dir_fd_ >= 0) return File::failed(EINVAL);
    WinHandle handle(open_counted(
        *platform_, PlatformOp::create, name_, GENERIC_READ | GENERIC_WRITE | DELETE, 0, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!handle) return File::failed(last_errno());
    WinHandle kept(duplicate(handle.get()));
    const int fd = descriptor_of(handle);
    if (fd < 0) return File::failed(EMFILE);
    platform_->note_file(+1);
    File file = File::about(File(*platform_, fd), base_name(name_));
    close_kept();
    if (!kept) return File::failed(last_errno());
    kept_fd_ = descriptor_of(kept);
    if (kept_fd_ < 0) return File::failed(EMFILE);
    if (!file.identity(made_)) return File::failed(last_errno());
    return file;
}

bool TempFile::link_identity(FileId& id) const {
    return name_identity_of(name_, id, false);
}

// The last handle: the system removes the file now (FILE_FLAG_DELETE_ON_CLOSE).
void TempFile::close_kept() {
    if (kept_fd_ >= 0) _close(std::exchange(kept_fd_, -1));
}

bool TempFile::name_identity(FileId& id) const {
    return dir_fd_ < 0 && name_identity_of(name_, id, true);
}

File TempFile::reopen(PlatformOp op) {
    if (in_memory_) return reopen_in_memory(op);
    if (kept_fd_ < 0 || !check()) return {};
    if (!platform_->begin(op, base_name(name_))) return File::failed(0);
    WinHandle copy(duplicate(handle_of(kept_fd_)));
    if (!copy) return File::failed(last_errno());
    const int fd = descriptor_of(copy);
    if (fd < 0) return File::failed(EMFILE);
    platform_->note_file(+1);
    File file = File::about(File(*platform_, fd), base_name(name_));
    if (!seek_handle(handle_of(fd), 0)) return File::failed(last_errno());
    return file;
}

// ---- names

bool path_identity(const std::string& path, FileId& id) {
    return name_identity_of(path, id, true);
}

// The temporary directory is only named on Windows (see TempFile).
bool directory_identity(int /*dir_fd*/, FileId& /*id*/) {
    return false;
}

bool link_target(const std::string& /*path*/, std::string& /*target*/) {
    return false;
}

}  // namespace korumi
