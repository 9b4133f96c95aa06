// The directories a run works in, each opened once and from then on reached through its
// descriptor: the -d directory, the directories the walk of -r reads, and the directories
// of the files named on the command line and of -o. Inputs found below one are opened, and
// outputs, the directories of -r -d and the private directories made, relative to it, so
// another user who renames a directory or puts a link in its place once the run has begun
// redirects nothing.
//
// A run may meet more directories than it may hold descriptors (a tree of thousands of
// folders): of the directories not in use, only the most recently used few keep their
// descriptors. One that is needed again is opened again the way it was first reached (one
// found by the walk through its parent, never through a link; one named by the caller by
// that name) and taken only if it is the same directory as before (device and inode);
// otherwise every use of it fails with ENOENT (that directory is no longer there).
#pragma once

#include <cstddef>
#include <list>
#include <memory>
#include <string>

#include "system.hpp"

namespace korumi::cli {

class HeldDirectory : public std::enable_shared_from_this<HeldDirectory> {
    struct Private {};

public:
    // A directory named by the caller, opened the first time it is used.
    static std::shared_ptr<HeldDirectory> named(const std::string& path, DirectoryUse use);
    // The directory `name` in `parent`, opened now (never through a link); nullptr with the
    // errno in `error` when it cannot be.
    static std::shared_ptr<HeldDirectory> below(const std::shared_ptr<HeldDirectory>& parent,
                                                const std::string& name, DirectoryUse use,
                                                int& error);

    HeldDirectory(Private, std::shared_ptr<HeldDirectory> parent, std::string name,
                  std::string path, DirectoryUse use);
    HeldDirectory(const HeldDirectory&) = delete;
    HeldDirectory& operator=(const HeldDirectory&) = delete;
    ~HeldDirectory();

    const std::string& path() const { return path_; }
    // Once opened, its descriptor stays open for as long as it lives (the -d directory,
    // which every output uses).
    void pin();

    // The directory in use: its descriptor stays open for as long as the Use lives.
    class Use;
    Use use();

    // How many descriptors of directories not in use stay open (at least one), for the
    // whole process.
    static void keep_idle(std::size_t count);

private:
    int open_locked();
    void release_locked();
    static void close_beyond_kept();

    std::shared_ptr<HeldDirectory> parent_;  // the walk's directories: where `name_` is
    std::string name_;                       // in the parent, or the name given
    std::string path_;                       // as messages show it
    DirectoryUse use_;
    UniqueFd fd_;
    FileKey key_;
    bool known_ = false;  // key_ is that of the directory first opened
    bool pinned_ = false;
    std::size_t users_ = 0;
    bool idle_ = false;  // in the list of open directories not in use
    std::list<HeldDirectory*>::iterator idle_at_;
};

class HeldDirectory::Use {
public:
    Use() = default;
    Use(Use&& other) noexcept;
    Use& operator=(Use&& other) noexcept;
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use();

    explicit operator bool() const { return held_ != nullptr; }
    int error() const { return error_; }  // the errno when the directory could not be opened
    // Only while the Use is valid.
    DirAt at() const { return DirAt{held_->fd_.get(), held_->path_}; }

private:
    friend class HeldDirectory;
    void reset();

    std::shared_ptr<HeldDirectory> held_;
    int error_ = 0;
};

}  // namespace korumi::cli
