#include "private_dir.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "interrupt_cleanup.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

std::string random_suffix() {
    static constexpr char letters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    std::string suffix(6, 'X');
    for (char& c : suffix) c = letters[pick(generator)];
    return suffix;
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `parent` still leads to the directory open as `fd`.
bool named_so(int parent, const std::string& name, int fd) {
    struct stat mine {};
    struct stat named {};
    return ::fstat(fd, &mine) == 0 &&
           ::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           same_inode(mine, named);
}

// Removes what the conversion left in the directory. Its entries are plain files (a
// private directory has no other user who could add anything else).
void remove_entries(int dir_fd) {
    const int listing = ::fcntl(dir_fd, F_DUPFD_CLOEXEC, 0);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) ::unlinkat(dir_fd, name.c_str(), 0);
}

// A directory just made, removed again unless kept: when it cannot be opened (no
// descriptor left, say), nothing stays behind under its name. Only an empty directory is
// removed, so a name that leads elsewhere by then loses nothing.
class MadeDirectory {
public:
    MadeDirectory(int parent, std::string name) : parent_(parent), name_(std::move(name)) {}
    MadeDirectory(const MadeDirectory&) = delete;
    MadeDirectory& operator=(const MadeDirectory&) = delete;
    ~MadeDirectory() {
        if (!kept_) ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    }
    void keep() { kept_ = true; }

private:
    int parent_;
    std::string name_;
    bool kept_ = false;
};

}  // namespace

PrivateDir::PrivateDir(DirAt parent, const std::string& prefix) : parent_(parent.fd) {
    Leftovers& leftovers = Leftovers::process();
    leftovers.locked([&] {
        if (make(parent, prefix)) leftovers.add(this);
    });
}

bool PrivateDir::make(DirAt parent, const std::string& prefix) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + random_suffix();
        if (::mkdirat(parent_, name.c_str(), 0700) != 0) {
            if (errno == EEXIST) continue;
            error_ = errno;
            return false;
        }
        MadeDirectory made(parent_, name);
        UniqueFd fd(
            ::openat(parent_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd) {
            // Another run's sweep took the empty directory away: a new name is tried.
            if (errno == ENOENT) continue;
            error_ = errno;
            return false;
        }
        struct stat st {};
        // Between the two calls another user could have put a directory of their own
        // under the name: only the one made here, ours and private, is taken.
        if (::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
            made.keep();
            error_ = EEXIST;
            return false;
        }
        // Locked for as long as it lives, then marked as the tool's: a later run removes the
        // directory of a run that was killed, and never one whose maker still holds it. A
        // later run that took the lock first, between the two calls, is removing it: a new
        // name is tried.
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !named_so(parent_, name, fd.get())) {
            made.keep();
            continue;
        }
        if (!UniqueFd(::openat(fd.get(), private_dir_mark,
                               O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600))) {
            error_ = errno;
            return false;
        }
        made.keep();
        name_ = name;
        path_ = name_in(parent, name);
        fd_ = std::move(fd);
        return true;
    }
    error_ = EEXIST;
    return false;
}

bool PrivateDir::still_named() const {
    return named_so(parent_, name_, fd_.get());
}

void PrivateDir::remove_now() {
    // The library may still be making a file in the directory: try again then.
    for (int attempt = 0; attempt < 5; ++attempt) {
        remove_entries(fd_.get());
        if (!still_named() || ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) == 0) return;
    }
}

PrivateDir::~PrivateDir() {
    if (!created()) return;
    Leftovers& leftovers = Leftovers::process();
    leftovers.locked([&] {
        const bool named = still_named();
        // Most directories hold only their mark by now (the output was renamed away): they
        // go at the first try, and only one that does not has its entries listed and
        // removed.
        ::unlinkat(fd_.get(), private_dir_mark, 0);
        if (!named || ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR) != 0) {
            remove_entries(fd_.get());
            if (named) ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
        }
        leftovers.forget(this);
    });
}

// Taken only when the directory is this user's, private, marked as the tool's, and no
// process holds its lock; the name is opened without following a link, and everything
// after that goes through the directory's descriptor. A run killed between making its
// directory and marking it leaves it empty and unmarked: such a one is removed too, by a
// removal that the system refuses for a directory holding anything.
bool remove_if_abandoned(DirAt dir, const std::string& name) {
    const UniqueFd fd(
        ::openat(dir.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return false;
    struct stat mark {};
    const bool marked = ::fstatat(fd.get(), private_dir_mark, &mark, AT_SYMLINK_NOFOLLOW) == 0 &&
                        S_ISREG(mark.st_mode) && mark.st_uid == ::geteuid();
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 || !named_so(dir.fd, name, fd.get()))
        return false;
    if (marked) remove_entries(fd.get());
    return ::unlinkat(dir.fd, name.c_str(), AT_REMOVEDIR) == 0;
}

struct PrivateTempDir::Parts {
    // By name: the parent is opened here, and held for as long as the directory lives.
    explicit Parts(const std::string& parent)
        : opened(open_directory(parent, DirectoryUse::names)),
          dir(DirAt{opened.fd.get(), parent}, "korumi.") {
        if (opened.error) failure = opened.error;
    }
    explicit Parts(DirAt parent) : dir(parent, "korumi.") {}
    int error() const { return failure ? failure : dir.error(); }

    OpenedDirectory opened;
    PrivateDir dir;
    int failure = 0;
};

PrivateTempDir::PrivateTempDir(const std::string& parent)
    : parts_(std::make_unique<Parts>(parent)) {}

PrivateTempDir::PrivateTempDir(DirAt parent) : parts_(std::make_unique<Parts>(parent)) {}

PrivateTempDir::~PrivateTempDir() = default;

bool PrivateTempDir::created() const {
    return parts_->dir.created();
}

std::string PrivateTempDir::failure() const {
    return std::string("cannot create a temporary directory: ") + std::strerror(parts_->error());
}

const std::string& PrivateTempDir::path() const {
    return parts_->dir.path();
}

int PrivateTempDir::fd() const {
    return parts_->dir.fd();
}

// $TMPDIR; when it is not set, /dev/shm where it is a writable file system of its own,
// else /tmp.
std::string default_temp_parent() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir && *tmpdir) return tmpdir;
    // Memory, where the system has it: the encoder's intermediate files of a large batch
    // then never wait for the disk. In a chroot or a container whose /dev has no memory
    // file system mounted at /dev/shm, that is a plain directory of /dev, where the tool
    // creates no file: /tmp then.
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) &&
        ::access("/dev/shm", W_OK | X_OK) == 0 && !in_system_tree("/dev/shm/korumi.")) {
        return "/dev/shm";
    }
    return "/tmp";
}

}  // namespace korumi::cli
