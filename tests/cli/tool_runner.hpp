// Runs the built korumi program as a child process, without a shell, and collects its
// exit status, standard output and standard error.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace korumi::test {

struct ToolOptions {
    std::string cwd;                  // empty: the test's own working directory
    std::string input;                // fed to standard input
    std::vector<std::string> env;     // "NAME=value" added to the environment
    long file_size_limit = 0;         // > 0: RLIMIT_FSIZE in bytes, SIGXFSZ ignored
    bool stdout_is_terminal = false;  // standard output is a pseudo-terminal
    bool stderr_is_terminal = false;  // standard error is a pseudo-terminal (read as `err`)
    std::vector<int> closed;          // of descriptors 0-2: started closed (`2>&-`)
    std::string stdout_path;          // not empty: standard output is this file (`>PATH`)
    std::string stdin_path;           // not empty: standard input is this file (`<PATH`)
    struct Limit {
        int resource;  // RLIMIT_...
        rlim_t value;  // soft and hard limit
    };
    std::vector<Limit> limits;
    uid_t user = 0;  // not 0: the child runs as this user (and group), without other groups
    // Not empty: the child runs in a mount namespace of its own where this directory stands
    // over /dev (root only; see private_mounts()), so that what it does to /dev happens to
    // this directory and never to the machine's.
    std::string dev_dir;

    ToolOptions& in(const std::string& dir) { return cwd = dir, *this; }
    ToolOptions& feed(const std::string& bytes) { return input = bytes, *this; }
    ToolOptions& with(const std::string& variable) { return env.push_back(variable), *this; }
    ToolOptions& limit(long bytes) { return file_size_limit = bytes, *this; }
    ToolOptions& terminal() { return stdout_is_terminal = true, *this; }
    ToolOptions& error_terminal() { return stderr_is_terminal = true, *this; }
    ToolOptions& close(int fd) { return closed.push_back(fd), *this; }
    ToolOptions& output_to(const std::string& path) { return stdout_path = path, *this; }
    ToolOptions& input_from(const std::string& path) { return stdin_path = path, *this; }
    ToolOptions& rlimit(int resource, rlim_t value) {
        return limits.push_back({resource, value}), *this;
    }
    ToolOptions& as_user(uid_t uid) { return user = uid, *this; }
    ToolOptions& dev_over(const std::string& dir) { return dev_dir = dir, *this; }
};

struct ToolResult {
    int status = -1;       // exit status; -1 when the child did not exit normally
    long max_rss_kib = 0;  // the child's peak resident size
    std::string out;
    std::string err;
};

// Whether this process may give a child a mount namespace of its own (ToolOptions::dev_dir).
bool private_mounts();

// `args` are the arguments after the program name.
ToolResult run_korumi(const std::vector<std::string>& args, const ToolOptions& options = {});

}  // namespace korumi::test
