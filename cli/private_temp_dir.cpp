#include "private_temp_dir.hpp"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>

namespace korumi::cli {

PrivateTempDir::PrivateTempDir(const std::string& parent) {
    std::string pattern = (std::filesystem::path(parent) / "korumi.XXXXXX").string();
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
    else
        error_ = errno;
}

PrivateTempDir::~PrivateTempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string default_temp_parent() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

}  // namespace korumi::cli
