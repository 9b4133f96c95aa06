// A private directory for one conversion's temporary files, so that no two conversions
// share the library's fixed temporary names and no other user can plant a file under them.
#pragma once

#include <string>

namespace korumi::cli {

class PrivateTempDir {
public:
    explicit PrivateTempDir(const std::string& parent);
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    ~PrivateTempDir();

    bool created() const { return !path_.empty(); }
    int error() const { return error_; }  // errno of mkdtemp when not created
    const std::string& path() const { return path_; }
    std::string file(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
    int error_ = 0;
};

// $TMPDIR; when it is not set, /dev/shm where it is a writable directory, else /tmp.
std::string default_temp_parent();

}  // namespace korumi::cli
