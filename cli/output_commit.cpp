#include "output_commit.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "interrupt_cleanup.hpp"

namespace korumi::cli {
namespace {

// Names longer than this get a private directory without the destination's name in it,
// so that the hidden name stays within the file system's name limit.
constexpr std::size_t longest_named_temp = 200;

constexpr const char* output_entry = "output";

std::string hidden_prefix(const std::string& name) {
    return name.size() <= longest_named_temp ? "." + name + ".korumi-" : ".korumi-";
}

// Moves the output to the destination unless a name is there already, in one step. File
// systems without RENAME_NOREPLACE get the same guarantee from linkat(), which never
// replaces a name.
int move_no_replace(int from_dir, int to_dir, const std::string& to) {
    if (::renameat2(from_dir, output_entry, to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (::linkat(from_dir, output_entry, to_dir, to.c_str(), 0) != 0) return errno;
    ::unlinkat(from_dir, output_entry, 0);
    return 0;
}

// What may be replaced: nothing, a regular file, or a symbolic link to one (the link is
// replaced, not what it points to).
bool replaceable(int dir_fd, const std::string& name) {
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISLNK(st.st_mode)) return false;
    return ::fstatat(dir_fd, name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

PendingOutput::PendingOutput(const std::string& destination, mode_t mode) {
    const std::filesystem::path path(destination);
    name_ = path.filename().string();
    dir_.emplace(path.parent_path().string(), hidden_prefix(name_));
    if (!dir_->created()) {
        error_ = dir_->error();
        return;
    }
    file_ = UniqueFd(::openat(dir_->fd(), output_entry,
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file_ || ::fchmod(file_.get(), mode) != 0) {
        error_ = errno;
        file_ = UniqueFd();
    }
}

PendingOutput::~PendingOutput() = default;  // the private directory takes the file with it

PendingOutput::Commit PendingOutput::commit(bool replace) {
    Leftovers& leftovers = Leftovers::process();
    // The descriptor is closed first: a write error that only shows at close fails the
    // output before it takes the destination's name.
    if (!file_.close()) {
        error_ = errno;
        return Commit::failed;
    }
    const int parent = dir_->parent_fd();
    if (replace && !replaceable(parent, name_)) return Commit::not_regular;
    const int e = leftovers.locked([&] {
        if (replace && ::renameat(dir_->fd(), output_entry, parent, name_.c_str()) != 0)
            return errno;
        return replace ? 0 : move_no_replace(dir_->fd(), parent, name_);
    });
    if (e == 0) {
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
