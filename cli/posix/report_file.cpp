// The file of --report on POSIX. A new report is made with O_EXCL, so that nothing that
// appears under its name meanwhile is written instead. An existing one is looked at by
// its name first, so that no device, pipe or link is ever opened, then opened without
// following a link (O_NOFOLLOW) and without waiting for a reader (O_NONBLOCK: a FIFO put
// there meanwhile fails with ENXIO), and what was opened is checked again through the
// descriptor.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system.hpp"

namespace korumi::cli {
namespace {

using Refusal = ReportFile::Refusal;

// What an entry that is not a regular file of one name is, for the refusal.
Refusal refusal_of(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) return Refusal::link;
    if (S_ISDIR(st.st_mode)) return Refusal::directory;
    if (!S_ISREG(st.st_mode)) return Refusal::not_regular;
    return st.st_nlink > 1 ? Refusal::other_names : Refusal::none;
}

ReportFile refused(Refusal refusal, int error = 0) {
    ReportFile report;
    report.refusal = refusal;
    report.error = error;
    return report;
}

}  // namespace

ReportFile open_report_file(const std::string& path, bool replace) {
    ReportFile report;
    report.fd = UniqueFd(::open(
        path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (report.fd) return report;
    if (errno != EEXIST) return refused(Refusal::failed, errno);
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) return refused(Refusal::failed, errno);
    if (const Refusal r = refusal_of(named); r != Refusal::none) return refused(r);
    if (!replace) return refused(Refusal::exists);
    report.fd =
        UniqueFd(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!report.fd) {
        const int e = errno;
        return refused(e == ELOOP    ? Refusal::link
                       : e == ENXIO  ? Refusal::not_regular
                       : e == EISDIR ? Refusal::directory
                                     : Refusal::failed,
                       e);
    }
    struct stat opened {};
    if (::fstat(report.fd.get(), &opened) != 0) return refused(Refusal::failed, errno);
    if (const Refusal r = refusal_of(opened); r != Refusal::none) return refused(r);
    report.existed = true;
    return report;
}

int empty_file(int fd) {
    return ::ftruncate(fd, 0) == 0 ? 0 : errno;
}

std::FILE* stream_of(UniqueFd fd, int& error) {
    std::FILE* file = ::fdopen(fd.get(), "w");
    if (!file) {
        error = errno;
        return nullptr;
    }
    fd.release();
    return file;
}

UniqueFd duplicate(int fd, int& error) {
    UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy) error = errno;
    return copy;
}

}  // namespace korumi::cli
