#include "output_commit.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "interrupt_cleanup.hpp"
#include "unique_fd.hpp"

namespace korumi::cli {
namespace {

// Names longer than this get a temporary name without the destination's name in it, so
// that the hidden name stays within the file system's name limit.
constexpr std::size_t longest_named_temp = 200;

std::string temp_pattern(const std::string& destination) {
    const std::filesystem::path path(destination);
    const std::string name = path.filename().string();
    const std::string hidden =
        name.size() <= longest_named_temp ? "." + name + ".korumi-XXXXXX" : ".korumi-XXXXXX";
    return (path.parent_path() / hidden).string();
}

// Moves `from` to `to` unless `to` exists, in one step. File systems without
// RENAME_NOREPLACE get the same guarantee from link(), which never replaces a name.
int rename_no_replace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace

PendingOutput::PendingOutput(const std::string& destination, mode_t mode)
    : destination_(destination) {
    std::string pattern = temp_pattern(destination);
    Leftovers& leftovers = Leftovers::process();
    UniqueFd fd(leftovers.locked([&] {
        const int made = ::mkstemp(pattern.data());
        if (made < 0) error_ = errno;
        if (made >= 0) leftovers.add(pattern, false);
        return made;
    }));
    if (!fd) return;
    temp_path_ = pattern;
    if (::fchmod(fd.get(), mode) != 0 || !fd.close()) error_ = errno;
}

PendingOutput::~PendingOutput() {
    if (temp_path_.empty() || committed_) return;
    Leftovers& leftovers = Leftovers::process();
    leftovers.locked([&] {
        ::unlink(temp_path_.c_str());
        leftovers.forget(temp_path_);
    });
}

PendingOutput::Commit PendingOutput::commit(bool replace) {
    Leftovers& leftovers = Leftovers::process();
    const int e = leftovers.locked([&] {
        const int moved =
            replace ? (::rename(temp_path_.c_str(), destination_.c_str()) == 0 ? 0 : errno)
                    : rename_no_replace(temp_path_, destination_);
        if (moved == 0) leftovers.forget(temp_path_);
        return moved;
    });
    if (e == 0) {
        committed_ = true;
        return Commit::done;
    }
    error_ = e;
    return e == EEXIST ? Commit::exists : Commit::failed;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool name_exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace korumi::cli
