// Standard input and output: korumi tomag - -o - < a.bmp | korumi tobmp - -o - > b.bmp
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <utility>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

TEST(Streams, RoundTripThroughAPipe) {
    ScratchDir temp;
    const ToolOptions env = ToolOptions().with("TMPDIR=" + temp.path().string());
    // An odd width at 4 bits: the decoded BMP carries the encoder's padding of the rows.
    for (const Bytes& bmp : {small_bmp(23, 9, 4, 1), small_bmp(40, 12, 8, 2)}) {
        const ToolResult mag =
            run_korumi({"tomag", "-", "-o", "-"}, ToolOptions(env).feed(as_string(bmp)));
        ASSERT_EQ(mag.status, 0) << mag.err;
        EXPECT_EQ(mag.err, "");
        const Bytes expected_mag = api_mag(bmp, build_header_text({"", "KAPRONE", ""}));
        EXPECT_EQ(as_bytes(mag.out), expected_mag);

        const ToolResult back =
            run_korumi({"tobmp", "-", "-o", "-"}, ToolOptions(env).feed(mag.out));
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.err, "");
        EXPECT_EQ(as_bytes(back.out), api_bmp(expected_mag));
    }
    EXPECT_TRUE(temp.entries().empty());
}

TEST(Streams, FailuresNameTheStreams) {
    const ToolResult garbage =
        run_korumi({"tobmp", "-", "-o", "-"}, ToolOptions().feed("no picture"));
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.out, "");
    EXPECT_EQ(garbage.err, "korumi: standard input: not a MAG file\n");

    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 8, 1));
    const ToolResult terminal =
        run_korumi({"tomag", "-o", "-", dir.file("a.bmp")}, ToolOptions().terminal());
    EXPECT_EQ(terminal.status, 2);
    EXPECT_EQ(terminal.err,
              "korumi: will not write binary output to a terminal\n"
              "Try 'korumi --help' for the options.\n");
    const ToolResult twice = run_korumi({"tomag", "--files-from", "-", "-"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
              "korumi: standard input can be read only once");
}

// Standard input is converted in memory, intermediate data included: a picture large
// enough for the encoder's temporary files converts where no temporary directory can be
// made.
TEST(Streams, StandardInputNeedsNoTemporaryDirectory) {
    const Bytes bmp = small_bmp(640, 120, 8, 9);
    const ToolResult r =
        run_korumi({"tomag", "-", "-o", "-"},
                   ToolOptions().with("TMPDIR=/nonexistent/korumi").feed(as_string(bmp)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(as_bytes(r.out), api_mag(bmp, build_header_text({"", "KAPRONE", ""})));
}

// The names of the program's own descriptors are its standard streams: written as -o -
// writes standard output, never opened, created or renamed over by name.
TEST(Streams, TheNamesOfTheStandardStreamsAreTheStreams) {
    ScratchDir dir;
    const Bytes bmp = small_bmp(40, 12, 8, 3);
    write_file(dir.file("a.bmp"), bmp);
    const Bytes mag = api_mag(bmp, build_header_text({"", "KAPRONE", ""}));
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const char* force : {"-f", "-n"}) {
            const ToolResult r =
                run_korumi({"tomag", force, "-o", name, "a.bmp"},
                           ToolOptions().in(dir.path()).output_to(dir.file("out")));
            EXPECT_EQ(r.status, 0) << name << " " << force << ": " << r.err;
            EXPECT_EQ(read_file(dir.file("out")), mag) << name << " " << force;
        }
    }
    const ToolResult err =
        run_korumi({"tomag", "-o", "/dev/stderr", "a.bmp"}, ToolOptions().in(dir.path()));
    EXPECT_EQ(err.status, 0);
    EXPECT_EQ(as_bytes(err.err), mag);
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stderr"));
    const ToolResult terminal = run_korumi({"tomag", "-f", "-o", "/dev/stdout", "a.bmp"},
                                           ToolOptions().in(dir.path()).terminal());
    EXPECT_EQ(terminal.status, 1);
    EXPECT_EQ(terminal.err, "korumi: /dev/stdout: will not write binary output to a terminal\n");
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"a.bmp", "out"}));
}

// ---- the streams however they are spelled, as root, with a copy of /dev standing over
// the machine's in the tool's own mount namespace

// The entries of /dev that name the standard streams, as the system makes them.
void make_dev(const std::string& dev) {
    fs::create_directory(dev);
    fs::create_symlink("/proc/self/fd", dev + "/fd");
    fs::create_symlink("/proc/self/fd/0", dev + "/stdin");
    fs::create_symlink("/proc/self/fd/1", dev + "/stdout");
    fs::create_symlink("/proc/self/fd/2", dev + "/stderr");
}

// What stands in the copy of /dev, links with their targets.
std::set<std::string> dev_entries(const std::string& dev) {
    std::set<std::string> entries;
    for (const auto& e : fs::directory_iterator(dev)) {
        std::string entry = e.path().filename().string();
        if (e.is_symlink()) entry += " -> " + fs::read_symlink(e.path()).string();
        entries.insert(entry);
    }
    return entries;
}

bool may_mount() {
    return ::geteuid() == 0 && private_mounts();
}

TEST(Streams, EverySpellingOfTheStandardStreamsIsTheStream) {
    if (!may_mount()) GTEST_SKIP() << "needs root and a mount namespace of its own";
    ScratchDir dir;
    const std::string dev = dir.file("dev");
    make_dev(dev);
    const std::set<std::string> system_dev = dev_entries(dev);
    const Bytes bmp = small_bmp(40, 12, 8, 5);
    write_file(dir.file("a.bmp"), bmp);
    const Bytes mag = api_mag(bmp, build_header_text({"", "KAPRONE", ""}));
    fs::create_symlink("//dev/stdout", dir.file("to_stdout.mag"));
    fs::create_symlink("/proc/thread-self/fd/1", dir.file("to_thread.mag"));
    fs::create_symlink("/dev/./stderr", dir.file("to_stderr.mag"));
    struct Spelling {
        const char* name;
        int fd;
    };
    const Spelling spellings[] = {
        {"//dev/stdout", 1},
        {"/dev/./stdout", 1},
        {"/dev//stdout", 1},
        {"/dev/../dev/stdout", 1},
        {"/proc/self/fd/1", 1},
        {"/proc/thread-self/fd/1", 1},
        {"/dev/fd/1", 1},
        {"//dev/fd/1", 1},
        {"to_stdout.mag", 1},
        {"to_thread.mag", 1},
        {"out", 1},  // the very file standard output is
        {"//dev/stderr", 2},
        {"/proc/thread-self/fd/2", 2},
        {"to_stderr.mag", 2},
    };
    for (const Spelling& spelling : spellings) {
        for (const char* flag : {"", "-f", "-n"}) {
            SCOPED_TRACE(std::string(spelling.name) + " " + flag);
            std::vector<std::string> args{"tomag"};
            if (*flag) args.push_back(flag);
            args.insert(args.end(), {"-o", spelling.name, "a.bmp"});
            const ToolResult r = run_korumi(args, ToolOptions()
                                                      .in(dir.path())
                                                      .with("TMPDIR=" + dir.path().string())
                                                      .output_to(dir.file("out"))
                                                      .dev_over(dev));
            ASSERT_NE(r.status, 125) << "no mount namespace";
            if (spelling.fd == 1) {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(read_file(dir.file("out")), mag);
            } else {
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(as_bytes(r.err), mag);
            }
            EXPECT_EQ(dev_entries(dev), system_dev);
        }
    }
    const std::vector<std::string> entries = dir.entries();
    EXPECT_EQ(std::set<std::string>(entries.begin(), entries.end()),
              (std::set<std::string>{"a.bmp", "dev", "out", "to_stdout.mag", "to_thread.mag",
                                     "to_stderr.mag"}));
}

// No file is made in /dev or /proc (a private directory there could replace a system
// link), not even a report or a temporary directory; /dev/shm, a file system of its own,
// takes outputs as any directory does.
TEST(Streams, NoFileIsMadeAmongTheDevices) {
    if (!may_mount()) GTEST_SKIP() << "needs root and a mount namespace of its own";
    ScratchDir dir;
    const std::string dev = dir.file("dev");
    make_dev(dev);
    write_file(dev + "/kept.mag", as_bytes("kept"));
    const std::set<std::string> before = dev_entries(dev);
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 2));
    const std::string reason = ": is in /dev or /proc, where korumi creates no file\n";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"tomag", "-o", "/dev/new.mag", "a.bmp"}, "korumi: /dev/new.mag" + reason},
        {{"tomag", "-f", "-o", "/dev/./kept.mag", "a.bmp"}, "korumi: /dev/./kept.mag" + reason},
        {{"tomag", "-d", "//dev", "a.bmp"}, "korumi: //dev/a.mag" + reason},
        {{"tomag", "--report", "/dev/./r.json", "a.bmp"},
         "korumi: /dev/./r.json: cannot create the report" + reason},
        {{"tomag", "--temp", "//dev", "a.bmp"}, "korumi: //dev" + reason},
    };
    for (const auto& [args, err] : cases) {
        SCOPED_TRACE(args[args.size() - 2]);
        const ToolResult r = run_korumi(
            args, ToolOptions().in(dir.path()).with("TMPDIR=" + dir.path().string()).dev_over(dev));
        ASSERT_NE(r.status, 125) << "no mount namespace";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(dev_entries(dev), before);
        EXPECT_EQ(as_string(read_file(dev + "/kept.mag")), "kept");
    }

    if (!fs::is_directory("/dev/shm")) return;
    std::string shm = "/dev/shm/korumi-test.XXXXXX";
    ASSERT_NE(::mkdtemp(shm.data()), nullptr);
    const std::unique_ptr<std::string, void (*)(std::string*)> removed(
        &shm, [](std::string* path) { fs::remove_all(*path); });
    const ToolResult r = run_korumi({"tomag", "-d", shm, "a.bmp"}, ToolOptions().in(dir.path()));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(shm + "/a.mag"));
}

// Standard input is looked at before it is taken in: a stream that is no picture is
// refused after its first bytes (nothing of it is copied into a file, which the file size
// limit would stop), and one larger than any picture after 256 MiB.
TEST(Streams, StandardInputIsCheckedFirstAndBounded) {
    ScratchDir dir;
    const std::string zeros(64 << 20, '\0');
    for (const char* command : {"tomag", "tobmp"}) {
        const ToolResult r =
            run_korumi({command, "-", "-o", "z.out"}, ToolOptions().in(dir.path()).feed(zeros));
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, std::string("korumi: standard input: ") +
                             (command == std::string("tomag") ? "neither a BMP nor a PNG file"
                                                              : "not a MAG file") +
                             "\n");
    }
    std::string endless = "BM";
    endless.resize((std::size_t{256} << 20) + 4096, '\0');
    const ToolResult big =
        run_korumi({"tomag", "-", "-o", "z.out"}, ToolOptions().in(dir.path()).feed(endless));
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.err, "korumi: standard input: more than 256 MiB on standard input\n");
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace korumi::test
