// Safe outputs. A conversion writes its output through the descriptor of a new file in a
// private directory beside the destination (".NAME.korumi-XXXXXX", which no "*.bmp" /
// "*.mag" pattern matches), and the file is renamed into place, from that directory's
// descriptor to the destination directory's, only when the conversion succeeded. Until
// then, and on any failure, an old file under the destination's name stays untouched and
// the private directory is removed. No name is looked up again after it was made, so
// another user cannot redirect the output even in a directory that everyone may write.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "private_temp_dir.hpp"
#include "unique_fd.hpp"

namespace korumi::cli {

class PendingOutput {
public:
    // Creates the output file with `mode` (the permissions the output will have).
    PendingOutput(const std::string& destination, mode_t mode);
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();  // removes the file and its directory unless it was committed

    bool created() const { return file_.get() >= 0; }
    int fd() const { return file_.get(); }
    int error() const { return error_; }  // errno of the failed step
    // The private directory's name (for messages and tests).
    std::string temp_path() const { return dir_ ? dir_->path() : std::string(); }

    enum class Commit { done, exists, not_regular, failed };
    // Renames the file to the destination. Without `replace` an existing destination is
    // never overwritten, even one that appeared during the conversion; with it, only a
    // regular file (or a link to one) is replaced.
    Commit commit(bool replace);

private:
    std::string name_;  // the destination's file name in its directory
    std::optional<PrivateDir> dir_;
    UniqueFd file_;
    int error_ = 0;
};

// True when both names lead to the same file (same device and inode).
bool same_file(const std::string& a, const std::string& b);
// True when anything, even a dangling symbolic link, has this name.
bool name_exists(const std::string& path);

}  // namespace korumi::cli
