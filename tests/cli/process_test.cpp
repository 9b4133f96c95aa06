// The tool in a hostile process environment: standard streams closed at the start, fewer
// threads than asked for, a standard output that cannot be written, a very deep tree.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

const std::string default_header = build_header_text({"", "KAPRONE", ""});

// Good pictures between inputs that fail (missing, 24 bits), so that error messages are
// written while other conversions have their files open.
std::vector<std::string> make_mixed_batch(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (int i = 0; i < 24; ++i) {
        names.push_back("p" + std::to_string(10 + i) + ".bmp");
        if (i % 4 == 1) continue;  // missing
        if (i % 4 == 3)
            fs::copy_file(data_file("rose_70x46_24bit.bmp"), dir.file(names.back()));
        else
            write_file(dir.file(names.back()), small_bmp(60 + i, 40, i % 2 ? 8 : 4, i));
    }
    return names;
}

TEST(ClosedStandardStreams, GiveTheOutputsOfANormalRun) {
    ScratchDir normal;
    std::vector<std::string> args = {"tomag", "-j", "4"};
    const std::vector<std::string> names = make_mixed_batch(normal);
    args.insert(args.end(), names.begin(), names.end());
    const ToolResult reference = run_korumi(args, ToolOptions().in(normal.path()));
    ASSERT_EQ(reference.status, 1);
    const std::map<std::string, Bytes> expected = tree_contents(normal.path());
    for (const std::vector<int>& closed : {std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
        ScratchDir dir;
        make_mixed_batch(dir);
        ToolOptions options = ToolOptions().in(dir.path());
        for (const int fd : closed) options.close(fd);
        const ToolResult r = run_korumi(args, options);
        EXPECT_EQ(r.status, 1) << closed.size();
        EXPECT_EQ(tree_differences(expected, tree_contents(dir.path())), "")
            << closed.size() << " closed";
    }
}

// "-" names a standard stream that was closed when the tool started (it holds the null
// device only so that no file takes its number): refused, not read as empty or written
// away as success.
TEST(ClosedStandardStreams, DashNamesNoClosedStream) {
    struct Case {
        std::vector<std::string> args;
        int closed;
        const char* stream;
    };
    const Case cases[] = {
        {{"tomag", "-o", "-", "in.bmp"}, 1, "output"},
        {{"tobmp", "-o", "-", "in.mag"}, 1, "output"},
        {{"tomag", "-o", "out.mag", "-"}, 0, "input"},
        {{"tomag", "--files-from", "-"}, 0, "input"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir.file("in.bmp"), small_bmp(16, 8, 4, 1));
        ASSERT_EQ(run_korumi({"tomag", "in.bmp"}, ToolOptions().in(dir.path())).status, 0);
        const ToolResult r = run_korumi(c.args, ToolOptions().in(dir.path()).close(c.closed));
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.stream;
        EXPECT_NE(r.err.find(std::string("standard ") + c.stream + " is closed"), std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(dir.file("out.mag")));
    }
}

// -j 8 where the system gives fewer threads: all is converted on those there are, and -v
// says how many.
struct Starved {
    const char* name;
    std::vector<ToolOptions::Limit> limits;
    bool other_user;  // RLIMIT_NPROC binds only a user other than root
    std::string note;
};

std::ostream& operator<<(std::ostream& os, const Starved& s) {
    return os << s.name;
}

constexpr rlim_t mib = 1 << 20;
const std::string no_more = " jobs at a time: cannot start more threads: ";

const Starved starved[] = {
    // The main thread, the signal thread and one worker.
    {"three_threads",
     {{RLIMIT_NPROC, 3}},
     true,
     "korumi: running 2 of 8" + no_more + "Resource temporarily unavailable\n"},
    {"one_thread",
     {{RLIMIT_NPROC, 1}},
     true,
     "korumi: running 1 of 8" + no_more + "Resource temporarily unavailable\n"},
    // Every thread asks for a 256 MiB stack, which the address space cannot hold.
    {"small_address_space",
     {{RLIMIT_STACK, 256 * mib}, {RLIMIT_AS, 128 * mib}},
     false,
     "korumi: running 1 of 8" + no_more + "Resource temporarily unavailable\n"},
};

class FewerThreads : public ::testing::TestWithParam<Starved> {};

TEST_P(FewerThreads, ConvertEverythingAndSaySo) {
    const Starved& s = GetParam();
    ScratchDir dir;
    fs::create_directories(dir.path() / "out");
    std::vector<std::string> args = {"tomag", "-v", "-j", "8", "-d", "out"};
    std::map<std::string, Bytes> expected;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "p" + std::to_string(i);
        const Bytes bmp = small_bmp(50 + i, 30, 8, i);
        write_file(dir.file(name + ".bmp"), bmp);
        args.push_back(name + ".bmp");
        expected[name + ".mag"] = api_mag(bmp, default_header);
    }
    ToolOptions options = ToolOptions().in(dir.path()).with("TMPDIR=" + dir.file("out"));
    for (const ToolOptions::Limit& l : s.limits) options.rlimit(l.resource, l.value);
    if (s.other_user && ::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
    if (s.other_user) {
        options.as_user(spare_uid());
        give_to(dir.path(), spare_uid());
    }
    const ToolResult r = run_korumi(args, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.starts_with(s.note)) << r.err;
    EXPECT_EQ(tree_differences(expected, tree_contents(dir.file("out"))), "");
}

INSTANTIATE_TEST_SUITE_P(Cli, FewerThreads, ::testing::ValuesIn(starved),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- what goes to standard output

// Every option the manual page describes is in --help, with its short form where the page
// gives one ("-o, --output").
TEST(Help, ListsEveryOptionOfTheManualPage) {
    std::ifstream page(KORUMI_MAN_PAGE);
    ASSERT_TRUE(page) << KORUMI_MAN_PAGE;
    std::stringstream text;
    text << page.rdbuf();
    std::string man = std::regex_replace(text.str(), std::regex(R"(\\-)"), "-");
    const std::string help = run_korumi({"--help"}).out;
    std::size_t options = 0;
    // An option's item: ".TP" and ".BR -o \", \" --output ..." (or .B, .BI) on the next line.
    const std::regex item(R"(\.TP\n\.B[RI]? (-[-a-z0-9]+)(?: ", " (--[-a-z0-9]+))?)");
    for (std::sregex_iterator it(man.begin(), man.end(), item), end; it != end; ++it) {
        const std::string first = (*it)[1];
        const std::string shown = (*it)[2].matched ? first + ", " + (*it)[2].str() : first;
        if (first == "--") continue;
        ++options;
        EXPECT_NE(help.find("  " + shown + " "), std::string::npos) << shown << "\n" << help;
    }
    EXPECT_GT(options, 15u);  // the page's items were found at all
}

// Output that cannot be written is an error, as for any other file.
TEST(StandardOutput, AFailedWriteIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
          std::vector<std::string>{"info", data_file("rose_70x46_8bit.bmp")},
          std::vector<std::string>{"info", "--json", data_file("rose_70x46_8bit.bmp")}}) {
        const ToolResult r = run_korumi(args, ToolOptions().output_to("/dev/full"));
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, "korumi: write error: No space left on device\n") << args[0];
    }
}

// ---- a deep tree

// Makes `depth` nested directories "d" below `root` through open descriptors (so no path
// grows long) and puts `file` into the deepest.
void make_deep_tree(const std::string& root, int depth, const Bytes& file) {
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int next = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    const int out = ::openat(fd, "deep.bmp", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::close(fd);
    ASSERT_GE(out, 0);
    ASSERT_EQ(::write(out, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    ::close(out);
}

TEST(DeepTree, IsWalkedInLittleMemory) {
    constexpr int depth = 1500;  // "d/" a level: the deepest path stays below PATH_MAX
    ScratchDir dir;
    fs::create_directory(dir.path() / "tree");
    const Bytes bmp = small_bmp(30, 20, 4, 1);
    make_deep_tree(dir.file("tree"), depth, bmp);
    write_file(dir.file("tree/top.bmp"), bmp);
    const ToolResult r = run_korumi({"tomag", "-r", "tree"}, ToolOptions().in(dir.path()));
    EXPECT_EQ(r.status, 0) << r.err.substr(0, 500);
    EXPECT_EQ(r.err, "korumi: 2 converted, 0 skipped, 0 failed\n");
    EXPECT_LT(r.max_rss_kib, 64 * 1024);
    std::string deepest = dir.file("tree");
    for (int i = 0; i < depth; ++i) deepest += "/d";
    EXPECT_EQ(read_file(deepest + "/deep.mag"), api_mag(bmp, default_header));
}

}  // namespace
}  // namespace korumi::test
