// PendingOutput of system.hpp on POSIX. The output is written through the descriptor of a
// new file in a private directory beside the destination (".NAME.korumi-XXXXXX"), and
// renamed from that directory's descriptor to the destination directory's.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>

#include "hidden_names.hpp"
#include "interrupt_cleanup.hpp"
#include "private_dir.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

constexpr const char* output_entry = "output";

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

struct PendingOutput::Parts {
    OpenedDirectory opened;  // by name: the destination's directory, held while this lives
    std::string name;        // the destination's file name in its directory
    std::optional<PrivateDir> dir;
    UniqueFd file;
    int error = 0;

    void make(DirAt at, mode_t mode) {
        dir.emplace(at, hidden_output_prefix(name));
        if (!dir->created()) {
            error = dir->error();
            return;
        }
        file = UniqueFd(::openat(dir->fd(), output_entry,
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file || ::fchmod(file.get(), mode) != 0) {
            error = errno;
            file = UniqueFd();
        }
    }
};

PendingOutput::PendingOutput(const std::string& destination, mode_t mode)
    : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    const std::filesystem::path path(destination);
    const std::string parent = path.parent_path().string();
    p.name = path.filename().string();
    p.opened = open_directory(parent, DirectoryUse::names);
    if (p.opened.error) {
        p.error = p.opened.error;
        return;
    }
    p.make(DirAt{p.opened.fd.get(), parent.empty() ? "." : parent}, mode);
}

PendingOutput::PendingOutput(DirAt dir, const std::string& name, mode_t mode)
    : parts_(std::make_unique<Parts>()) {
    parts_->name = name;
    parts_->make(dir, mode);
}

// The private directory takes the file with it.
PendingOutput::~PendingOutput() = default;

bool PendingOutput::created() const {
    return parts_->file.get() >= 0;
}

int PendingOutput::fd() const {
    return parts_->file.get();
}

int PendingOutput::error() const {
    return parts_->error;
}

PendingOutput::Commit PendingOutput::commit(bool replace) {
    Parts& p = *parts_;
    Leftovers& leftovers = Leftovers::process();
    // The descriptor is closed first: a write error that only shows at close fails the
    // output before it takes the destination's name.
    if (!p.file.close()) {
        p.error = errno;
        return Commit::failed;
    }
    const int parent = p.dir->parent_fd();
    if (replace && !replaceable(parent, p.name)) return Commit::not_regular;
    const int e = leftovers.locked([&] {
        if (replace && ::renameat(p.dir->fd(), output_entry, parent, p.name.c_str()) != 0)
            return errno;
        return replace ? 0 : move_no_replace(p.dir->fd(), parent, p.name);
    });
    if (e == 0) {
        return Commit::done;
    }
    p.error = e;
    return e == EEXIST ? Commit::exists : Commit::failed;
}

}  // namespace korumi::cli
