// Interrupted and failing writes of the tool: a destination that is a device, a file size
// limit with its signal left as it is, and a batch stopped by SIGINT, SIGTERM or SIGKILL.
// Whenever the signal lands, no final name holds a partial output, an existing output is
// either as it was or completely replaced, and the temporary names are gone (or, after
// SIGKILL, plainly recognisable, and removed by the next run).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <thread>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

const std::string default_header = build_header_text({"", "KAPRONE", ""});
const std::string old_text = "the old output, kept";

// Starts the tool in the foreground with standard error going to `err_file` (SIGXFSZ
// ending the program included, as a shell leaves it). `hold`: the conversion whose hidden
// output's name contains it waits for ever once the output file is made.
pid_t start_korumi(const std::vector<std::string>& args, const std::string& cwd,
                   const std::string& tmpdir, const std::string& err_file, long size_limit = 0,
                   const std::string& hold = {}) {
    Foreground how;
    how.cwd = cwd;
    how.tmpdir = tmpdir;
    how.err_file = err_file;
    how.hold = hold;
    if (size_limit > 0) how.limits.emplace_back(RLIMIT_FSIZE, static_cast<rlim_t>(size_limit));
    return start_foreground(args, how);
}

// A descriptor the test holds (a lock on it held with it).
struct UniqueFdForTest {
    explicit UniqueFdForTest(int d) : fd(d) {}
    UniqueFdForTest(UniqueFdForTest&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    UniqueFdForTest(const UniqueFdForTest&) = delete;
    UniqueFdForTest& operator=(const UniqueFdForTest&) = delete;
    ~UniqueFdForTest() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

std::string text_of(const std::string& path) {
    return as_string(read_file(path));
}

// A picture of noise: its pixel data exceed a block, so the encoder uses its temporary
// files too.
Bytes noise_bmp(int seed) {
    std::uint32_t state = 2654435761u * (seed + 1);
    return make_bmp(make_picture(192, 176, 8, [&](int, int) {
        state = state * 1103515245 + 12345;
        return static_cast<int>(state >> 24);
    }));
}

// ---- destinations that are no regular files

TEST(SpecialDestination, DeviceIsWrittenDirectlyAndNeverReplaced) {
    if (!fs::exists("/dev/full") || !fs::exists("/dev/null")) GTEST_SKIP() << "no /dev/full";
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(40, 30, 8, 3));
    for (const char* force : {"-n", "-f"}) {
        const ToolResult full =
            run_korumi({"tomag", force, "-o", "/dev/full", "a.bmp"}, ToolOptions().in(dir.path()));
        EXPECT_EQ(full.status, 1) << force;
        EXPECT_EQ(full.err, "korumi: /dev/full: write error: No space left on device\n") << force;
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    for (const auto& e : fs::directory_iterator("/dev"))  // nothing made beside the device
        EXPECT_FALSE(is_hidden_temp(e.path().filename())) << e.path();
    const ToolResult null =
        run_korumi({"tomag", "-o", "/dev/null", "a.bmp"}, ToolOptions().in(dir.path()));
    EXPECT_EQ(null.status, 0) << null.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(SpecialDestination, PipeGetsTheWholeOutput) {
    ScratchDir dir;
    const Bytes bmp = small_bmp(40, 30, 8, 4);
    write_file(dir.file("a.bmp"), bmp);
    ASSERT_EQ(::mkfifo(dir.file("pipe.mag").c_str(), 0600), 0);
    Bytes received;
    std::thread reader([&] { received = read_file(dir.file("pipe.mag")); });
    const ToolResult r =
        run_korumi({"tomag", "-o", "pipe.mag", "a.bmp"}, ToolOptions().in(dir.path()));
    reader.join();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(received, api_mag(bmp, default_header));
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"a.bmp", "pipe.mag"}));
}

TEST(SpecialDestination, DirectoryIsRefusedBeforeConverting) {
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(40, 30, 8, 5));
    fs::create_directory(dir.path() / "out.mag");
    const ToolResult r =
        run_korumi({"tomag", "-f", "-o", "out.mag", "a.bmp"}, ToolOptions().in(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korumi: out.mag: is a directory\n");
    EXPECT_TRUE(fs::is_empty(dir.path() / "out.mag"));
}

// ---- a file size limit as the shell sets it

TEST(FileSizeLimit, FailsTheConversionInsteadOfEndingTheProgram) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "tmp");
    write_file(dir.file("big.bmp"), noise_bmp(1));
    write_file(dir.file("old.mag"), as_bytes(old_text));
    const pid_t pid = start_korumi({"tomag", "-f", "-o", "old.mag", "big.bmp"}, dir.path(),
                                   dir.file("tmp"), dir.file("err.txt"), 8192);
    const int status = wait_for(pid);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text_of(dir.file("err.txt")),
              "korumi: " + dir.file("tmp") +
                  ": write error in the temporary directory: File too large\n");
    EXPECT_EQ(text_of(dir.file("old.mag")), old_text);
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"big.bmp", "old.mag", "err.txt"}));
}

// ---- a batch stopped by a signal

// Twelve pictures into out/, the last of which has an old output there; the third one's
// conversion is held with its hidden temporary output made, so the batch cannot end
// before the signal.
class Batch {
public:
    Batch() {
        fs::create_directories(dir_.path() / "in");
        fs::create_directories(dir_.path() / "out");
        fs::create_directories(dir_.path() / "tmp");
        for (int i = 0; i < 12; ++i) {
            const std::string name = "p" + std::to_string(10 + i);
            args_.push_back("in/" + name + ".bmp");
            const Bytes bmp = noise_bmp(i);
            write_file(dir_.file(args_.back()), bmp);
            if (i != 2) expected_[name + ".mag"] = api_mag(bmp, default_header);
        }
        write_file(dir_.file("out/p21.mag"), as_bytes(old_text));
    }

    // Starts the batch and sends `signal` once an output is in place and the held
    // conversion waits; returns the wait status.
    int run_until(int signal) {
        std::vector<std::string> args{"tomag", "-f", "-j", "2", "-d", "out"};
        args.insert(args.end(), args_.begin(), args_.end());
        const pid_t pid = start_korumi(args, dir_.path(), dir_.file("tmp"), dir_.file("err.txt"), 0,
                                       ".p12.mag.korumi-");
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ready() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(ready()) << "the batch never reached the waiting conversion";
        ::kill(pid, signal);
        return wait_for(pid);
    }

    // Every name in out/ is a complete output or the old one; the rest is returned.
    std::vector<std::string> check_outputs() const {
        std::vector<std::string> others;
        for (const auto& e : fs::directory_iterator(dir_.path() / "out")) {
            const std::string name = e.path().filename();
            const auto want = expected_.find(name);
            if (want == expected_.end()) {
                others.push_back(name);
                continue;
            }
            const Bytes got = read_file(e.path());
            const bool old = name == "p21.mag" && as_string(got) == old_text;
            EXPECT_TRUE(old || got == want->second) << name << " holds a partial output";
        }
        return others;
    }
    std::vector<std::string> temp_entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_.path() / "tmp"))
            names.push_back(e.path().filename());
        return names;
    }
    std::string err() const { return text_of(dir_.file("err.txt")); }
    // The batch once more, to its end.
    ToolResult rerun() const {
        std::vector<std::string> args{"tomag", "-f", "-q", "-j", "2", "-d", "out"};
        args.insert(args.end(), args_.begin(), args_.end());
        return run_korumi(args, ToolOptions().in(dir_.path()).with("TMPDIR=" + dir_.file("tmp")));
    }

private:
    bool ready() const {
        bool output = false, waiting = false;
        for (const auto& e : fs::directory_iterator(dir_.path() / "out")) {
            const std::string name = e.path().filename();
            output |= name == "p10.mag" || name == "p11.mag";
            waiting |= name.starts_with(".p12.mag.korumi-");
        }
        return output && waiting;
    }

    ScratchDir dir_;
    std::vector<std::string> args_;
    std::map<std::string, Bytes> expected_;
};

class Interrupted : public ::testing::TestWithParam<int> {};

TEST_P(Interrupted, RemovesTheTemporaryNamesAndSaysSoInItsStatus) {
    const int signal = GetParam();
    Batch batch;
    const int status = batch.run_until(signal);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    EXPECT_NE(batch.err().find("korumi: interrupted by signal " + std::to_string(signal)),
              std::string::npos)
        << batch.err();
    EXPECT_TRUE(batch.check_outputs().empty());
    EXPECT_TRUE(batch.temp_entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Cli, Interrupted, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST(Killed, LeavesOnlyRecognisableTemporaryNames) {
    Batch batch;
    const int status = batch.run_until(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::vector<std::string> left = batch.check_outputs();
    EXPECT_FALSE(left.empty());  // the waiting conversion's hidden output at least
    for (const std::string& name : left) EXPECT_TRUE(is_hidden_temp(name)) << name;
    for (const std::string& name : batch.temp_entries())
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(korumi\.[A-Za-z0-9]{6})"))) << name;
}

// What a killed batch left, the next run that works in the same places removes.
TEST(Killed, TheNextRunRemovesWhatItLeft) {
    Batch batch;
    const int status = batch.run_until(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_FALSE(batch.check_outputs().empty());
    ASSERT_FALSE(batch.temp_entries().empty());
    const ToolResult again = batch.rerun();
    EXPECT_EQ(again.status, 0) << again.err;
    // The held conversion's output is made now; nothing else is left.
    EXPECT_EQ(batch.check_outputs(), std::vector<std::string>{"p12.mag"});
    EXPECT_EQ(batch.temp_entries(), std::vector<std::string>{});
}

// Directories of the same names that are not what a killed run of this user left stay as
// they are: a live run's (its lock held), another user's, one without the tool's mark that holds
// anything, one that others may enter, a link to one, and names of another form.
TEST(Killed, OnlyItsOwnAbandonedDirectoriesAreRemoved) {
    ScratchDir dir;
    for (const char* sub : {"out", "tmp", "victim"}) fs::create_directory(dir.path() / sub);
    write_file(dir.file("a.bmp"), noise_bmp(1));
    struct Planted {
        const char* name;
        bool removed;
        bool mark = true;
        mode_t mode = 0700;
        bool other_user = false;
        bool empty = false;
    };
    const std::vector<Planted> planted = {
        {"out/.x.mag.korumi-Stale1", true},
        {"out/.korumi-Stale2", true},
        {"tmp/korumi.Stale3", true},
        {"out/.y.mag.korumi-Held01", false},
        {"tmp/korumi.Held02", false},
        {"out/.z.mag.korumi-NoMark", false, false},
        {"out/.z.mag.korumi-Open01", false, true, 0755},
        {"out/.z.mag.korumi-Other1", false, true, 0700, true},
        {"out/z.mag.korumi-NoDot1", false},
        {"out/.z.mag.korumi-Long001", false},
        {"tmp/korumi.Short", false},
        // What a run killed between making its directory and marking it leaves.
        {"tmp/korumi.Empty1", true, false, 0700, false, true},
        {"out/.e.mag.korumi-Empty2", true, false, 0700, false, true},
        {"out/.e.mag.korumi-Open02", false, false, 0755, false, true},
    };
    std::vector<UniqueFdForTest> held;
    for (const Planted& p : planted) {
        const fs::path path = dir.path() / p.name;
        ASSERT_EQ(::mkdir(path.c_str(), p.mode), 0) << p.name;
        ASSERT_EQ(::chmod(path.c_str(), p.mode), 0);
        if (!p.empty) write_file((path / "output").string(), as_bytes(old_text));
        if (p.mark) write_file((path / "made-by-korumi").string(), {});
        if (p.other_user) {
            if (::geteuid() != 0) continue;
            give_to(path.string(), nobody_uid);
        }
        if (std::string(p.name).find("Held") != std::string::npos) {
            held.emplace_back(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            ASSERT_EQ(::flock(held.back().fd, LOCK_EX), 0);
        }
    }
    // A link under such a name, to a directory that has the mark.
    write_file(dir.file("victim/made-by-korumi"), {});
    write_file(dir.file("victim/output"), as_bytes(old_text));
    fs::create_directory_symlink(dir.path() / "victim", dir.path() / "out/.l.mag.korumi-Link01");

    const ToolResult r = run_korumi({"tomag", "-d", "out", "a.bmp"},
                                    ToolOptions().in(dir.path()).with("TMPDIR=" + dir.file("tmp")));
    EXPECT_EQ(r.status, 0) << r.err;
    for (const Planted& p : planted) {
        if (p.other_user && ::geteuid() != 0) continue;
        EXPECT_EQ(fs::exists(dir.path() / p.name), !p.removed) << p.name;
        if (!p.removed && !p.empty && fs::exists(dir.path() / p.name)) {
            EXPECT_EQ(text_of(dir.file(std::string(p.name) + "/output")), old_text) << p.name;
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir.path() / "out/.l.mag.korumi-Link01"));
    EXPECT_EQ(tree_files(dir.file("victim")), (std::set<std::string>{"made-by-korumi", "output"}));
}

// Every run that writes clears what killed runs left in its temporary directory, also one
// that makes no temporary files there itself (tobmp, PNG input); a dry run touches nothing.
TEST(Killed, EveryWritingRunRemovesAbandonedTemporaryDirectories) {
    ScratchDir dir;
    fs::create_directory(dir.path() / "tmp");
    write_file(dir.file("a.bmp"), noise_bmp(1));
    ASSERT_EQ(run_korumi({"tomag", "a.bmp"}, ToolOptions().in(dir.path())).status, 0);
    const fs::path stale = dir.path() / "tmp/korumi.Stale1";
    for (const bool dry_run : {true, false}) {
        ASSERT_TRUE(fs::exists(stale) || ::mkdir(stale.c_str(), 0700) == 0);
        ASSERT_EQ(::chmod(stale.c_str(), 0700), 0);
        write_file((stale / "made-by-korumi").string(), {});
        std::vector<std::string> args = {"tobmp", "--temp", "tmp", "-o", "b.bmp", "a.mag"};
        if (dry_run) args.insert(args.begin() + 1, "--dry-run");
        const ToolResult r = run_korumi(args, ToolOptions().in(dir.path()));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(fs::exists(stale), dry_run);
    }
}

}  // namespace
}  // namespace korumi::test
