// Safe outputs. A conversion writes into a hidden temporary file beside the destination
// (".NAME.korumi-XXXXXX", which no "*.bmp" / "*.mag" pattern matches) and the file is renamed
// into place only when the conversion succeeded; until then, and on any failure, an old
// file under the destination's name stays untouched and the temporary file is removed.
#pragma once

#include <sys/types.h>

#include <string>

namespace korumi::cli {

class PendingOutput {
public:
    // Creates the temporary file with `mode` (the permissions the output will have).
    PendingOutput(const std::string& destination, mode_t mode);
    PendingOutput(const PendingOutput&) = delete;
    PendingOutput& operator=(const PendingOutput&) = delete;
    ~PendingOutput();  // removes the temporary file unless it was committed

    bool created() const { return !temp_path_.empty(); }
    const std::string& temp_path() const { return temp_path_; }

    enum class Commit { done, exists, failed };
    // Renames the temporary file to the destination. Without `replace` an existing
    // destination is never overwritten, even one that appeared during the conversion.
    Commit commit(bool replace);
    int error() const { return error_; }  // errno of the failed step

private:
    std::string destination_;
    std::string temp_path_;
    bool committed_ = false;
    int error_ = 0;
};

// True when both names lead to the same file (same device and inode).
bool same_file(const std::string& a, const std::string& b);
// True when anything, even a dangling symbolic link, has this name.
bool name_exists(const std::string& path);

}  // namespace korumi::cli
