// The file of --report on Windows. A new report is made with CREATE_NEW, so that nothing
// that appears under its name meanwhile is written instead. An existing one is looked at
// by its name first and opened only when it is a plain file, then opened as itself, not
// what a link or junction leads to (FILE_FLAG_OPEN_REPARSE_POINT), and what was opened is
// checked again through the handle: a disk file (GetFileType), not a directory nor a
// reparse point, of one name. Handles are not inherited by programs started meanwhile.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "korumi/windows_handle.hpp"
#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

using Refusal = ReportFile::Refusal;

Refusal refusal_of(DWORD attributes) {
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return Refusal::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Refusal::directory;
    return Refusal::none;
}

ReportFile refused(Refusal refusal, int error = 0) {
    ReportFile report;
    report.refusal = refusal;
    report.error = error;
    return report;
}

// The handle as a descriptor of the report, when it is a plain disk file of one name.
ReportFile checked(WinHandle handle, bool existed) {
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) return refused(Refusal::not_regular);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle.get(), &info))
        return refused(Refusal::failed, last_windows_errno());
    if (const Refusal r = refusal_of(info.dwFileAttributes); r != Refusal::none) return refused(r);
    if (info.nNumberOfLinks > 1) return refused(Refusal::other_names);
    ReportFile report;
    const int fd = descriptor_of(handle);
    if (fd < 0) return refused(Refusal::failed, EMFILE);
    report.fd = UniqueFd(fd);
    report.existed = existed;
    return report;
}

}  // namespace

ReportFile open_report_file(const std::string& path, bool replace) {
    const std::wstring name = windows_path(path);
    WinHandle made(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    // A device name ("NUL", "CON") opens whatever the disposition: it is refused as it is.
    if (made) return checked(std::move(made), false);
    // Whatever the failure (a directory may give "access denied"), a name that is there is
    // told by what it is.
    const DWORD e = GetLastError();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return refused(Refusal::failed, errno_from_windows(e));
    if (const Refusal r = refusal_of(attributes); r != Refusal::none) return refused(r);
    if (!replace) return refused(Refusal::exists);
    WinHandle existing(CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!existing) return refused(Refusal::failed, last_windows_errno());
    return checked(std::move(existing), true);
}

int empty_file(int fd) {
    FILE_END_OF_FILE_INFO end{};
    return SetFileInformationByHandle(handle_of(fd), FileEndOfFileInfo, &end, sizeof end)
               ? 0
               : last_windows_errno();
}

std::FILE* stream_of(UniqueFd fd, int& error) {
    std::FILE* file = _fdopen(fd.get(), "wb");
    if (!file) {
        error = errno;
        return nullptr;
    }
    fd.release();
    return file;
}

UniqueFd duplicate(int fd, int& error) {
    UniqueFd copy(_dup(fd));
    if (!copy) error = errno;
    return copy;
}

}  // namespace korumi::cli
