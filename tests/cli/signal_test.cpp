// The signals that end the tool, each caught while a batch has hidden outputs and private
// directories in place: whichever lands, the tool removes them and exits with 128 + the
// signal, also when the system gave it no thread to wait for signals. A signal ignored at
// the start (nohup) stays ignored, and a reader that goes away is a write error.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

const std::string default_header = build_header_text({"", "KAPRONE", ""});

struct Start {
    std::vector<int> ignored;                // started with these signals ignored
    std::vector<ToolOptions::Limit> limits;  // resource limits of the child
    uid_t user = 0;                          // not 0: runs as this user
    int stdout_fd = -1;                      // -1: /dev/null
};

// Starts the tool in the foreground, in `cwd`, its temporary files in cwd/tmp and its
// messages in cwd/err.txt.
pid_t start_korumi(const std::vector<std::string>& args, const fs::path& cwd, const Start& start) {
    Foreground how;
    how.cwd = cwd.string();
    how.tmpdir = (cwd / "tmp").string();
    how.err_file = (cwd / "err.txt").string();
    how.stdout_fd = start.stdout_fd;
    how.ignored = start.ignored;
    for (const ToolOptions::Limit& l : start.limits) how.limits.emplace_back(l.resource, l.value);
    how.user = start.user;
    return start_foreground(args, how);
}

// A picture of noise: its pixel data exceed a block, so the encoder uses its temporary
// files too, and each conversion takes long enough to be caught under way.
Bytes noise_bmp(int seed) {
    std::uint32_t state = 2654435761u * (seed + 1);
    return make_bmp(make_picture(192, 176, 8, [&](int, int) {
        state = state * 1103515245 + 12345;
        return static_cast<int>(state >> 24);
    }));
}

// Sixteen pictures converted two at a time into out/, with the private directories in
// tmp/. The tool is stopped (SIGSTOP) again and again until it is caught with a hidden
// output in out/ or a private directory in tmp/; the signal is sent while it is stopped,
// so it finds that conversion under way, and the tool then goes on (SIGCONT).
class Batch {
public:
    Batch() {
        for (const char* sub : {"in", "out", "tmp"}) fs::create_directories(dir_.path() / sub);
        for (int i = 0; i < 16; ++i) {
            const std::string name = "p" + std::to_string(10 + i);
            const Bytes bmp = noise_bmp(i);
            write_file(dir_.file("in/" + name + ".bmp"), bmp);
            args_.push_back("in/" + name + ".bmp");
            expected_[name + ".mag"] = api_mag(bmp, default_header);
        }
    }
    void give_to(uid_t uid) const { test::give_to(dir_.path(), uid); }

    pid_t start(const Start& options = {}) {
        std::vector<std::string> args{"tomag", "-f", "-j", "2", "-d", "out"};
        args.insert(args.end(), args_.begin(), args_.end());
        return start_korumi(args, dir_.path(), options);
    }

    // Returns with the tool stopped in the middle of a conversion, or false when the batch
    // ended before it could be caught so.
    bool catch_converting(pid_t pid) const {
        for (;;) {
            ::kill(pid, SIGSTOP);
            int status = 0;
            if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) return false;
            if (converting()) return true;
            ::kill(pid, SIGCONT);
        }
    }

    // Sends `signal` to the caught tool, lets it go on and returns its wait status.
    int interrupt(pid_t pid, int signal) const {
        ::kill(pid, signal);
        ::kill(pid, SIGCONT);
        return wait_for(pid);
    }

    // Every name in out/ is a complete output; no hidden output, no private directory.
    void check_nothing_left() const {
        for (const auto& e : fs::directory_iterator(dir_.path() / "out")) {
            const std::string name = e.path().filename();
            const auto want = expected_.find(name);
            if (want == expected_.end()) {
                ADD_FAILURE() << "left in out/: " << name;
                continue;
            }
            EXPECT_EQ(read_file(e.path()), want->second) << name << " holds a partial output";
        }
        EXPECT_EQ(dir_.entries().size(), 4u);  // in, out, tmp, err.txt
        EXPECT_TRUE(fs::is_empty(dir_.path() / "tmp"));
    }
    std::string err() const { return as_string(read_file(dir_.file("err.txt"))); }

private:
    bool converting() const {
        for (const auto& e : fs::directory_iterator(dir_.path() / "out"))
            if (is_hidden_temp(e.path().filename())) return true;
        return !fs::is_empty(dir_.path() / "tmp");
    }

    ScratchDir dir_;
    std::vector<std::string> args_;
    std::map<std::string, Bytes> expected_;
};

// ---- every signal that ends a program and can be caught

class EndingSignal : public ::testing::TestWithParam<int> {};

TEST_P(EndingSignal, RemovesWhatTheConversionsMadeAndSaysSoInItsStatus) {
    const int signal = GetParam();
    Batch batch;
    const pid_t pid = batch.start();
    ASSERT_TRUE(batch.catch_converting(pid)) << "the batch ended before a signal could land";
    const int status = batch.interrupt(pid, signal);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_NE(batch.err().find("korumi: interrupted by signal " + std::to_string(signal) + "\n"),
              std::string::npos)
        << batch.err();
    batch.check_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Cli, EndingSignal,
                         ::testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1,
                                           SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// ---- where the system gives the tool fewer threads

struct Starved {
    const char* name;
    std::vector<ToolOptions::Limit> limits;
    bool other_user;      // RLIMIT_NPROC binds only a user other than root
    std::size_t threads;  // the tool's threads while it converts
};

std::ostream& operator<<(std::ostream& os, const Starved& s) {
    return os << s.name;
}

constexpr rlim_t mib = 1 << 20;

const Starved starved[] = {
    // A stack limit of 256 MiB makes every thread ask for that much address space, which
    // the limit of 128 MiB refuses; the signal thread asks for little and still starts.
    {"small_address_space", {{RLIMIT_STACK, 256 * mib}, {RLIMIT_AS, 128 * mib}}, false, 2},
    // Not one thread more than the main one: the signals wait for the end of a conversion.
    {"no_thread_at_all", {{RLIMIT_NPROC, 1}}, true, 1},
};

class StarvedOfThreads : public ::testing::TestWithParam<Starved> {};

TEST_P(StarvedOfThreads, ASignalIsNeitherLostNorLeavesFiles) {
    const Starved& s = GetParam();
    Batch batch;
    Start options;
    options.limits = s.limits;
    if (s.other_user && ::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    if (s.other_user) {
        options.user = spare_uid();
        batch.give_to(options.user);
    }
    const pid_t pid = batch.start(options);
    ASSERT_TRUE(batch.catch_converting(pid)) << "the batch ended before a signal could land";
    std::size_t threads = 0;
    for ([[maybe_unused]] const auto& task :
         fs::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ++threads;
    EXPECT_EQ(threads, s.threads);
    const int status = batch.interrupt(pid, SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM) << batch.err();
    batch.check_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Cli, StarvedOfThreads, ::testing::ValuesIn(starved),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- signals that do not end the tool

// nohup starts a program with SIGHUP ignored: a hang-up must then not end the batch, and
// the next signal that does is the one the status names.
TEST(IgnoredSignal, StaysIgnored) {
    Batch batch;
    Start options;
    options.ignored = {SIGHUP};
    const pid_t pid = batch.start(options);
    ASSERT_TRUE(batch.catch_converting(pid));
    ::kill(pid, SIGHUP);
    const int status = batch.interrupt(pid, SIGTERM);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
    batch.check_nothing_left();
}

// `korumi tomag a.bmp -o - | head -c0`: the reader is gone, the write fails with a message
// and the private directory is removed.
TEST(BrokenPipe, IsAWriteErrorWithAMessage) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "tmp");
    write_file(dir.file("a.bmp"), noise_bmp(1));
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    ::close(pipe_fds[0]);
    Start options;
    options.stdout_fd = pipe_fds[1];
    const pid_t pid = start_korumi({"tomag", "-o", "-", "a.bmp"}, dir.path(), options);
    ::close(pipe_fds[1]);
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(as_string(read_file(dir.file("err.txt"))),
              "korumi: standard output: write error: Broken pipe\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
}

}  // namespace
}  // namespace korumi::test
