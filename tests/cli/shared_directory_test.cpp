// Batches in directories that other users may write. Root converts while "nobody" moves
// a directory of the run away once the first output is in place and puts a link to a
// private directory of root's under its name (or under the name of a directory that -r
// -d is about to make, or a directory of their own): every output still lands in the
// directory the run began with, or fails, and nothing is written into the link's target
// or the other user's directory. And a directory that its user may
// write into but not list (a drop box, mode 0733) takes outputs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

const std::string default_header = build_header_text({"", "KAPRONE", ""});

// What the other user puts in place of the directory: a link to root's private directory,
// or a directory of their own that holds copies of the pictures still to convert.
enum class Swap { link, copies };

struct Redirect {
    const char* name;
    std::vector<std::string> args;  // after "tomag -j 1"
    const char* inputs;             // where the pictures are: "in" or "shared/in"
    const char* swapped;            // below shared/: what the other user replaces
    const char* moved_to;           // below shared/: where the swapped directory goes
    const char* outputs;            // where every output must be at the end
    int status;
    std::vector<std::string> not_made;  // outputs that fail, or that were not asked for
    Swap swap = Swap::link;
    // Not 0: so few descriptors (RLIMIT_NOFILE) that the run closes the directories it
    // does not use, and opens them again when it needs them.
    rlim_t descriptors = 0;
};

std::ostream& operator<<(std::ostream& os, const Redirect& r) {
    return os << r.name;
}

const Redirect redirects[] = {
    {"output_directory",
     {"-r", "-d", "shared/out", "in"},
     "in",
     "out",
     "moved",
     "shared/moved",
     0,
     {}},
    // shared/out/sub does not exist yet when the link is put there.
    {"layout_directory",
     {"-r", "-d", "shared/out", "in"},
     "in",
     "out/sub",
     "",
     "shared/out",
     1,
     {"sub/p4.mag", "sub/p5.mag"}},
    {"beside_walked_inputs",
     {"-r", "shared/in"},
     "shared/in",
     "in",
     "moved",
     "shared/moved",
     0,
     {}},
    {"beside_named_inputs",
     {"shared/in/p1.bmp", "shared/in/p2.bmp", "shared/in/p3.bmp"},
     "shared/in",
     "in",
     "moved",
     "shared/moved",
     0,
     {"sub/p4.mag", "sub/p5.mag"}},
    {"walked_directory_opened_again",
     {"-r", "shared/in"},
     "shared/in",
     "in/sub",
     "in/old",
     "shared/in",
     1,
     {"sub/p4.mag", "sub/p5.mag"},
     Swap::link,
     24},
    {"walked_directory_replaced",
     {"-r", "shared/in"},
     "shared/in",
     "in/sub",
     "in/old",
     "shared/in",
     1,
     {"sub/p4.mag", "sub/p5.mag"},
     Swap::copies,
     24},
};

class RedirectedBatch : public ::testing::TestWithParam<Redirect> {};

TEST_P(RedirectedBatch, EveryOutputLandsWhereTheRunBegan) {
    const Redirect& c = GetParam();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, and a second user to attack";
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* sub : {"tmp", "private", "shared"}) fs::create_directory(dir.path() / sub);
    fs::create_directories(dir.path() / c.inputs / "sub");
    fs::create_directories(dir.path() / "shared/out");
    for (const char* open : {"shared", "shared/out", "shared/in"})
        if (fs::exists(dir.path() / open)) {
            ASSERT_EQ(::chmod(dir.file(open).c_str(), 0777), 0);
        }
    std::map<std::string, Bytes> expected;
    for (const char* name : {"p1", "p2", "p3", "sub/p4", "sub/p5"}) {
        const Bytes bmp = small_bmp(40, 30, 8, name[std::string(name).size() - 1]);
        write_file(dir.file(std::string(c.inputs) + "/" + name + ".bmp"), bmp);
        expected[std::string(name) + ".mag"] = api_mag(bmp, default_header);
    }
    // A picture of root's in the private directory, under the name of one of the batch.
    write_file(dir.file("private/p4.bmp"), small_bmp(20, 10, 4, 9));
    const std::string pause = dir.file("pause");
    ASSERT_EQ(::mkfifo(pause.c_str(), 0600), 0);

    Foreground how;
    how.cwd = dir.path();
    how.tmpdir = dir.file("tmp");
    how.err_file = dir.file("err.txt");
    how.pause = ".p2.mag.korumi-";  // p1.mag is in place by then
    how.pause_fifo = pause;
    if (c.descriptors) how.limits.emplace_back(RLIMIT_NOFILE, c.descriptors);
    std::vector<std::string> args{"tomag", "-j", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const pid_t pid = start_foreground(args, how);
    int fifo = -1;
    while ((fifo = ::open(pause.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        ASSERT_EQ(errno, ENXIO);
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            FAIL() << "the run ended before its second output: "
                   << as_string(read_file(dir.file("err.txt")));
        ::usleep(1000);
    }
    const fs::path shared = dir.path() / "shared";
    const fs::path swapped = shared / c.swapped;
    EXPECT_TRUE(as_user(nobody_uid, [&] {
        if (*c.moved_to && ::rename(swapped.c_str(), (shared / c.moved_to).c_str())) return false;
        if (c.swap == Swap::link)
            return ::symlink(dir.file("private").c_str(), swapped.c_str()) == 0;
        std::error_code e;
        return fs::create_directory(swapped, e) &&
               fs::copy_file(shared / c.moved_to / "p4.bmp", swapped / "p4.bmp", e) &&
               fs::copy_file(shared / c.moved_to / "p5.bmp", swapped / "p5.bmp", e);
    }));
    ::close(fifo);
    const int status = wait_for(pid);

    const std::string err = as_string(read_file(dir.file("err.txt")));
    ASSERT_TRUE(WIFEXITED(status)) << err;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << err;
    EXPECT_EQ(tree_files(dir.file("private")), std::set<std::string>{"p4.bmp"}) << err;
    if (c.swap == Swap::copies) {
        EXPECT_EQ(tree_files(swapped), (std::set<std::string>{"p4.bmp", "p5.bmp"})) << err;
    }
    for (const std::string& name : c.not_made) expected.erase(name);
    std::map<std::string, Bytes> outputs;
    for (const auto& [name, bytes] : tree_contents(dir.file(c.outputs)))
        if (name.ends_with(".mag")) outputs[name] = bytes;
    EXPECT_EQ(tree_differences(expected, outputs), "") << err;
}

INSTANTIATE_TEST_SUITE_P(Cli, RedirectedBatch, ::testing::ValuesIn(redirects),
                         [](const auto& info) { return std::string(info.param.name); });

// A drop box: a directory its user may add names to but not list. Outputs go into it as
// into any other, with -d and beside an input named in it.
TEST(DropBox, TakesOutputs) {
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const char* sub : {"box", "tmp"}) fs::create_directory(dir.path() / sub);
    const Bytes bmp = small_bmp(40, 30, 4, 3);
    write_file(dir.file("a.bmp"), bmp);
    write_file(dir.file("box/b.bmp"), bmp);
    // As root, the tool runs as another user, for whom box/ (root's) is 0733; otherwise
    // box/ is the user's own, 0333.
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? spare_uid() : ::geteuid();
    if (root) {
        give_to(dir.file("tmp"), user);
        ASSERT_EQ(::chmod(dir.file("a.bmp").c_str(), 0644), 0);
        ASSERT_EQ(::chmod(dir.file("box/b.bmp").c_str(), 0644), 0);
    }
    ASSERT_EQ(::chmod(dir.file("box").c_str(), root ? 0733 : 0333), 0);
    ToolOptions options = ToolOptions().in(dir.path()).with("TMPDIR=" + dir.file("tmp"));
    if (root) options.as_user(user);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-d", "box", "a.bmp"}, std::vector<std::string>{"box/b.bmp"}}) {
        std::vector<std::string> command{"tomag"};
        command.insert(command.end(), args.begin(), args.end());
        const ToolResult r = run_korumi(command, options);
        EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    }
    ASSERT_EQ(::chmod(dir.file("box").c_str(), 0755), 0);
    const Bytes mag = api_mag(bmp, default_header);
    EXPECT_EQ(tree_contents(dir.file("box")),
              (std::map<std::string, Bytes>{{"a.mag", mag}, {"b.bmp", bmp}, {"b.mag", mag}}));
}

}  // namespace
}  // namespace korumi::test
