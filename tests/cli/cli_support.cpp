/*
 * Makes small pictures, converts them through the library, lists and compares directory trees, and
 * starts the tool in a controlled child process. The conversions go through files in a scratch
 * directory of their own and give back bytes. A process begun here is reaped with wait_for, which
 * as_user calls itself but which is left to the caller after start_foreground.
 */
#include "cli_support.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <regex>

#include "korumi/convert.hpp"

namespace korumi::test {

// Any depth other than 8 gets 16 colours. With seed 3, the pixel at x 4, y 1 is (1 + 3) ^ (21 + 4)
// = 29 at 8 bits, and 29 % 16 = 13 at 4 bits. The same arguments give the same picture.
Bytes small_bmp(int width, int height, unsigned bits, int seed) {
    const int colours = bits == 8 ? 256 : 16;
    Picture picture = make_picture(width, height, bits, [&](int x, int y) {
        // Runs and repeats, so that the encoder's copy flags are used, plus some noise.
        return ((x / 3 + y * seed) ^ (seed * 7 + (x * y) % 5)) % colours;
    });
    return make_bmp(picture);
}

bool needs_png(const std::vector<std::string>& args) {
    if (!args.empty() && (args[0] == "topng" || args[0] == "thumbnail")) return true;
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a.ends_with(".png"); });
}

// Names are relative to root. Directories are left out, so an empty one goes unnoticed.
std::set<std::string> tree_files(const std::string& root) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (!e.is_directory()) files.insert(e.path().lexically_relative(root).string());
    return files;
}

std::map<std::string, Bytes> tree_contents(const std::string& root) {
    std::map<std::string, Bytes> files;
    for (const std::string& f : tree_files(root)) files[f] = read_file(root + "/" + f);
    return files;
}

// Empty when both trees match. The first pass finds missing and changed files, the second those
// that only the actual tree has.
std::string tree_differences(const std::map<std::string, Bytes>& expected,
                             const std::map<std::string, Bytes>& actual) {
    std::string out;
    for (const auto& [name, bytes] : expected) {
        const auto it = actual.find(name);
        if (it == actual.end())
            out += name + ": missing\n";
        else if (it->second != bytes)
            out += name + ": different\n";
    }
    for (const auto& [name, bytes] : actual)
        if (!expected.contains(name)) out += name + ": not expected\n";
    return out;
}

// Between 40000 and 59999: process 12345 gets 52345. It stays the same within one process.
uid_t spare_uid() {
    return static_cast<uid_t>(40000 + ::getpid() % 20000);
}

// The number serves as both user and group. lchown changes a symbolic link itself, not the file it
// points to.
void give_to(const std::string& root, uid_t uid) {
    EXPECT_EQ(::chown(root.c_str(), uid, uid), 0) << root;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        EXPECT_EQ(::lchown(e.path().c_str(), uid, uid), 0) << e.path();
}

// A failed conversion is recorded as a test failure and gives empty bytes, so the calling test
// goes on.
Bytes api_mag(const Bytes& bmp, const std::string& header_text) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), bmp);
    const Result r = encode_mag({dir.file("in.bmp"), dir.file("out.mag"), header_text, dir.path()});
    EXPECT_TRUE(r.ok()) << r.text();
    return r.ok() ? read_file(dir.file("out.mag")) : Bytes{};
}

Bytes api_bmp(const Bytes& mag) {
    ScratchDir dir;
    write_file(dir.file("in.mag"), mag);
    const Result r = decode_bmp({dir.file("in.mag"), dir.file("out.bmp")});
    EXPECT_TRUE(r.ok()) << r.text();
    return r.ok() ? read_file(dir.file("out.bmp")) : Bytes{};
}

std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
Bytes as_bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Returns in the parent at once, with the child still running. In the child, status 126 means the
// setup failed and 127 that the tool could not be executed.
pid_t start_foreground(const std::vector<std::string>& args, const Foreground& how) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // Opened before the chdir below, so a relative err_file is taken from the test's own
    // directory.
    const int err = ::open(how.err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(how.stdout_fd >= 0 ? how.stdout_fd : null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    if (::chdir(how.cwd.c_str()) != 0) ::_exit(126);
    ::setenv("TMPDIR", how.tmpdir.c_str(), 1);
    // Set in the child only, where the loader acts on it at execv; the test process is not
    // affected.
    if (!how.hold.empty() || !how.pause.empty()) ::setenv("LD_PRELOAD", KORUMI_HOLD_SHIM, 1);
    if (!how.hold.empty()) ::setenv("KORUMI_HOLD", how.hold.c_str(), 1);
    if (!how.pause.empty()) {
        ::setenv("KORUMI_PAUSE", how.pause.c_str(), 1);
        ::setenv("KORUMI_PAUSE_FIFO", how.pause_fifo.c_str(), 1);
    }
    // An ignored signal stays ignored across execv, so all are first put back to default, and then
    // just the requested ones are ignored.
    for (int s = 1; s < SIGRTMIN; ++s) ::signal(s, SIG_DFL);
    for (const int s : how.ignored) ::signal(s, SIG_IGN);
    // The signal mask survives execv too, so a signal blocked in the test would stay blocked in
    // the tool.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Soft and hard limit get the same value. This comes before the change of user, because
    // raising a hard limit takes privileges.
    for (const auto& [resource, value] : how.limits) {
        const rlimit limit{value, value};
        if (::setrlimit(resource, &limit) != 0) ::_exit(126);
    }
    // The user goes last: once setuid has given up root, setgroups and setgid would be refused.
    if (how.user != 0 &&
        (::setgroups(0, nullptr) != 0 || ::setgid(how.user) != 0 || ::setuid(how.user) != 0))
        ::_exit(126);
    std::vector<char*> argv{const_cast<char*>(KORUMI_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(KORUMI_CLI_PATH, argv.data());
    ::_exit(127);
}

// The step runs in a forked child, so the test keeps its own user, and changes the step makes to
// variables are lost. False covers a failed step, a failed change of user and death by a signal.
bool as_user(uid_t uid, const std::function<bool()>& step) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
        ::_exit(step() ? 0 : 1);
    }
    const int status = wait_for(pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives the raw status, to be read with WIFEXITED and its kin. A wait interrupted by a signal is
// started again.
int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// Expects a bare name without directories and matches all of it: .korumi-Ab12Cd and
// .out.mag.korumi-Ab12Cd fit, out.korumi-Ab12Cd does not.
bool is_hidden_temp(const std::string& name) {
    static const std::regex pattern(R"(\.(.*\.)?korumi-[A-Za-z0-9]{6})");
    return std::regex_match(name, pattern);
}

}  // namespace korumi::test
