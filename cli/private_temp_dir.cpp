/*
 * Makes a uniquely named directory with mkdtemp and removes it with its contents on destruction.
 * Making and listing it in the process-wide Leftovers share one locked call, as do removing and
 * forgetting it, so the list and the disk change together.
 */
#include "private_temp_dir.hpp"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "interrupt_cleanup.hpp"

namespace korumi::cli {

PrivateTempDir::PrivateTempDir(const std::string& parent) {
    std::string pattern = (std::filesystem::path(parent) / "korumi.XXXXXX").string();
    Leftovers& leftovers = Leftovers::process();
    leftovers.locked([&] {
        // mkdtemp writes the chosen name into the pattern's own buffer. path_ is set only on
        // success, so an empty path_ tells the destructor there is nothing to remove.
        if (!::mkdtemp(pattern.data())) {
            error_ = errno;
            return;
        }
        path_ = pattern;
        leftovers.add(path_, true);
    });
}

PrivateTempDir::~PrivateTempDir() {
    if (path_.empty()) return;
    Leftovers& leftovers = Leftovers::process();
    leftovers.locked([&] {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        leftovers.forget(path_);
    });
}

std::string default_temp_parent() {
    const char* tmpdir = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    if (tmpdir && *tmpdir) return tmpdir;
    // Memory, where the system has it: the encoder's intermediate files of a large batch
    // then never wait for the disk.
    std::error_code ignored;
    if (std::filesystem::is_directory("/dev/shm", ignored) &&
        ::access("/dev/shm", W_OK | X_OK) == 0) {
        return "/dev/shm";
    }
    return "/tmp";
}

}  // namespace korumi::cli
