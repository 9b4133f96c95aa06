// Pictures and file-tree helpers shared by the tests of the command-line tool.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace korumi::test {

// A small BMP whose pixels depend on `seed`, at 4 or 8 bits.
Bytes small_bmp(int width, int height, unsigned bits, int seed);
// Every file below `root`, as paths relative to it ("sub/a.mag").
std::set<std::string> tree_files(const std::string& root);
// The MAG the library itself makes of `bmp` with `header_text`, and the BMP it decodes
// that MAG to.
Bytes api_mag(const Bytes& bmp, const std::string& header_text);
Bytes api_bmp(const Bytes& mag);
// Every file below `root` with its bytes.
std::map<std::string, Bytes> tree_contents(const std::string& root);
// The names whose bytes differ between two trees (or that only one has), one a line.
std::string tree_differences(const std::map<std::string, Bytes>& expected,
                             const std::map<std::string, Bytes>& actual);
// A user id that no account has and, the test being its only user, no process runs as: a
// child under a limit of processes (RLIMIT_NPROC) counts only its own threads.
uid_t spare_uid();
// Hands `root` and everything below it to `uid`, so that a child running as that user can
// write there.
void give_to(const std::string& root, uid_t uid);
std::string as_string(const Bytes& bytes);
// Runs `step` in a child process as the user and group `uid` (the caller being root); true
// when the step reported success.
bool as_user(uid_t uid, const std::function<bool()>& step);
// "nobody": a second user that owns nothing of the tests.
inline constexpr uid_t nobody_uid = 65534;

// What the tool of this build was made with (KORUMI_WITH_PNG, KORUMI_WITH_IMAGEQUANT).
inline constexpr bool tool_has_png = KORUMI_TOOL_HAS_PNG;
inline constexpr bool tool_has_imagequant = KORUMI_TOOL_HAS_IMAGEQUANT;
// True when the command line `args` needs PNG files: topng, thumbnail or a .png name.
bool needs_png(const std::vector<std::string>& args);
// The cases of a table whose `args` this build can run: without PNG files, those that do
// not need them (the refusals of such a build are tested on their own).
template <class Case, std::size_t N>
std::vector<Case> runnable_cases(const Case (&cases)[N]) {
    std::vector<Case> out;
    for (const Case& c : cases)
        if (tool_has_png || !needs_png(c.args)) out.push_back(c);
    return out;
}

// How the tool is started as a shell starts a program in the foreground: standard input
// from /dev/null, every signal at its default and none blocked (but for `ignored`).
struct Foreground {
    std::string cwd;
    std::string tmpdir;                          // TMPDIR
    std::string err_file;                        // standard error goes there
    int stdout_fd = -1;                          // -1: /dev/null
    std::vector<int> ignored;                    // started with these signals ignored
    std::vector<std::pair<int, rlim_t>> limits;  // resource limits (RLIMIT_...)
    uid_t user = 0;                              // not 0: runs as this user, without other groups
    // Not empty: the conversion whose hidden output's name contains it waits for ever once
    // the output file is made (through the tests' preloaded shim).
    std::string hold;
    // Not empty: the conversion whose hidden output's name contains it waits once the output
    // file is made, until `pause_fifo` has been opened for writing and closed again.
    std::string pause;
    std::string pause_fifo;
};
pid_t start_foreground(const std::vector<std::string>& args, const Foreground& how);
// The wait status of a child.
int wait_for(pid_t pid);
// A name of the tool's hidden outputs: ".NAME.korumi-XXXXXX".
bool is_hidden_temp(const std::string& name);
Bytes as_bytes(const std::string& text);

}  // namespace korumi::test
