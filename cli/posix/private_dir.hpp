// Private directories on POSIX: made new, readable by this user only, and from then on reached
// only through the descriptor that opened them. A conversion's temporary files live in
// one, and every output is written in one beside its destination, so that no name the
// tool makes can be swapped by another user before it is used: even where the parent
// directory is writable by everyone, an entry in a private directory cannot be replaced,
// and a rename of the directory itself changes nothing that goes through its descriptor.
#pragma once

#include <string>

#include "system.hpp"
#include "unique_fd.hpp"

namespace korumi::cli {

class PrivateDir {
public:
    // A directory `prefix` + 6 random characters in the open directory `parent`, which the
    // caller keeps open for as long as this lives.
    PrivateDir(DirAt parent, const std::string& prefix);
    PrivateDir(const PrivateDir&) = delete;
    PrivateDir& operator=(const PrivateDir&) = delete;
    // Removes every entry through the descriptor, then the directory while its name
    // still leads to it.
    ~PrivateDir();

    bool created() const { return fd_.get() >= 0; }
    int error() const { return error_; }  // errno of the failed step when not created
    const std::string& path() const { return path_; }
    int fd() const { return fd_.get(); }
    int parent_fd() const { return parent_; }

    // Removes what is in it and then itself, trying again while a file is still being made
    // in it; for the end of the program.
    void remove_now();

private:
    bool make(DirAt parent, const std::string& prefix);
    bool still_named() const;

    int parent_;
    UniqueFd fd_;
    std::string name_;
    std::string path_;
    int error_ = 0;
};

}  // namespace korumi::cli
