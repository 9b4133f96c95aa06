// The conveniences of the conversion commands: -p (--preserve) keeps the input's times,
// --dry-run tells what would be written and touches nothing, --report FILE writes one JSON
// line per input, and the progress line on a terminal is redrawn only now and then.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

// 2001-02-03 04:05:06.123456789 UTC and a different access time.
constexpr timespec old_mtime{981173106, 123456789};
// It lies 173106 seconds before old_mtime, so a tool that swapped the two times or wrote one of
// them into both would fail the checks below.
constexpr timespec old_atime{981000000, 987654321};

// utimensat takes the access time first and the modification time second, at nanosecond precision.
// The ASSERT leaves only this helper, not the calling test, which goes on with the failure
// recorded.
void set_times(const std::string& path) {
    const timespec times[2] = {old_atime, old_mtime};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
// void. When stat fails, the caller gets the zeroed struct and the test is already marked as
// failed.
struct stat stat_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

// ---- --preserve

struct PreserveCase {
    // Becomes the last part of the test's name, so it must be unique in its table and hold only
    // letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
    std::string input;   // whose times are set
    std::string output;  // which must carry them
};

// GoogleTest prints a parameter through this operator when a test fails; without it the struct
// would appear as a dump of bytes.
std::ostream& operator<<(std::ostream& os, const PreserveCase& c) {
    return os << c.name;
}

// Paths are relative to the scratch directory in which the tool runs. The command must stay the
// first argument, because the test inserts -f right behind it. In the recursive case the name of
// the walked directory is dropped: tree/t.mag becomes out/t.png, not out/tree/t.png.
const PreserveCase preserve_cases[] = {
    {"tomag_beside", {"tomag", "-p", "a.bmp"}, "a.bmp", "a.mag"},
    {"tomag_long_into_d", {"tomag", "--preserve", "-d", "out", "a.bmp"}, "a.bmp", "out/a.mag"},
    {"tomag_named", {"tomag", "-p", "-o", "named.mag", "a.bmp"}, "a.bmp", "named.mag"},
    {"tomag_replacing", {"tomag", "-p", "-f", "old.bmp"}, "old.bmp", "old.mag"},
    {"tomag_png", {"tomag", "-p", "p.png"}, "p.png", "p.mag"},
    {"tobmp", {"tobmp", "-p", "pic.mag"}, "pic.mag", "pic.bmp"},
    {"topng", {"topng", "-p", "pic.mag"}, "pic.mag", "pic.png"},
    {"topng_recursive", {"topng", "-p", "-r", "-d", "out", "tree"}, "tree/t.mag", "out/t.png"},
};

// Empty fixture that only ties the parameter type to the tests; each test builds its own
// ScratchDir, so no files are shared between cases.
class Preserve : public ::testing::TestWithParam<PreserveCase> {};

TEST_P(Preserve, OutputGetsTheInputsTimes) {
    const PreserveCase& c = GetParam();
    // The same set of files is laid out for each case, whichever of them its arguments name.
    ScratchDir dir;
    const Bytes bmp = small_bmp(12, 6, 8, 3);
    write_file(dir.file("a.bmp"), bmp);
    write_file(dir.file("old.bmp"), bmp);
    write_file(dir.file("old.mag"), as_bytes("an older output"));
    fs::copy_file(data_file("png/pillow_palette_8bit.png"), dir.file("p.png"));
    write_file(dir.file("pic.mag"), api_mag(bmp, build_header_text({"", "X", ""})));
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "tree");
    write_file(dir.file("tree/t.mag"), api_mag(bmp, build_header_text({"", "Y", ""})));
    // Must come after the files are written, since writing the input again would move its
    // modification time.
    set_times(dir.file(c.input));

    const ToolResult r = run_korumi(c.args, ToolOptions().in(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    const struct stat out = stat_of(dir.file(c.output));
    EXPECT_EQ(out.st_mtim.tv_sec, old_mtime.tv_sec);
    EXPECT_EQ(out.st_mtim.tv_nsec, old_mtime.tv_nsec);
    // The old access time is earlier than the modification time, so on a mount with relatime the
    // tool's own reading may move the input's access time to now. The value expected here is the
    // one from before that read.
    EXPECT_EQ(out.st_atim.tv_sec, old_atime.tv_sec);

    // Without -p the output is new.
    std::vector<std::string> plain;
    // Builds the same command without either spelling of the option, as the counterpart of the
    // first run: it shows that the old times came from the option and not from the way outputs are
    // written.
    std::copy_if(c.args.begin(), c.args.end(), std::back_inserter(plain),
                 [](const std::string& a) { return a != "-p" && a != "--preserve"; });
    // The first run left its output in place, so the second needs -f to replace it. For
    // tomag_replacing, which has its own -f, the arguments become tomag -f -f old.bmp.
    plain.insert(plain.begin() + 1, "-f");
    ASSERT_EQ(run_korumi(plain, ToolOptions().in(dir.path())).status, 0);
    // The output was written just now, so its seconds cannot be those of 2001.
    EXPECT_NE(stat_of(dir.file(c.output)).st_mtim.tv_sec, old_mtime.tv_sec);
}

INSTANTIATE_TEST_SUITE_P(Cli, Preserve, ::testing::ValuesIn(runnable_cases(preserve_cases)),
                         [](const auto& info) { return std::string(info.param.name); });

// With - as the input there is no named file to take times from. The option must then be accepted
// without an error and leave the converted bytes as they would be without it.
TEST(PreserveOption, StandardInputHasNothingToKeep) {
    ScratchDir dir;
    const Bytes bmp = small_bmp(8, 8, 4, 1);
    const ToolResult r = run_korumi({"tomag", "-p", "-", "-o", "x.mag"},
                                    ToolOptions().in(dir.path()).feed(as_string(bmp)));
    ASSERT_EQ(r.status, 0) << r.err;
    // Compared byte for byte with what api_mag builds from the same bitmap, so the option may not
    // leak into the content.
    EXPECT_EQ(read_file(dir.file("x.mag")), api_mag(bmp, build_header_text({"", "KAPRONE", ""})));
    // Feeds the file just made back through a run whose both ends are streams: here there is no
    // output file that could receive times either.
    const ToolResult piped =
        run_korumi({"tobmp", "--preserve", "-", "-o", "-"},
                   ToolOptions().in(dir.path()).feed(as_string(read_file(dir.file("x.mag")))));
    EXPECT_EQ(piped.status, 0) << piped.err;
    // A BMP file begins with the two letters BM, which is enough to tell that an image and not a
    // message came out.
    EXPECT_TRUE(piped.out.starts_with("BM"));
}

// ---- --dry-run

// Every entry below `root` (directories and hidden names too) with its kind, size and
// modification time: a dry run must leave all of it as it was.
std::map<std::string, std::string> snapshot(const std::string& root) {
    // Keyed by relative path and sorted by the map, so two snapshots compare equal whatever order
    // the directory iterator returns the entries in.
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        // lstat describes a symbolic link itself and not its target, so a link replaced by a
        // regular file shows up, and a dangling link can be recorded too. A FIFO is recorded
        // without being opened.
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::ostringstream facts;
        // st_mode carries both the file type and the permissions. A directory's size is written as
        // 0, since it depends on the file system, but its modification time stays in: a file
        // created in a subdirectory and removed again is still noticed. A 14-byte file of mode
        // 0100644 gives "33188 14 " and then its time. Access times are left out because reading a
        // file may change them.
        facts << st.st_mode << ' ' << (S_ISDIR(st.st_mode) ? 0 : st.st_size) << ' '
              << st.st_mtim.tv_sec << '.' << st.st_mtim.tv_nsec;
        entries[e.path().lexically_relative(root).string()] = facts.str();
    }
    return entries;
}

struct DryCase {
    const char* name;
    std::vector<std::string> args;
    // 0 when each input would be converted, replaced or skipped, 1 as soon as one of them would be
    // refused, even if the others are fine.
    int status;
    // The whole standard output, compared exactly, so the order of the lines counts: they follow
    // the order of the inputs, also with -j 8.
    std::string out;
};

std::ostream& operator<<(std::ostream& os, const DryCase& c) {
    return os << c.name;
}

// A std::string, so that a literal can be joined to it with +. It has to be defined above
// dry_cases: objects of one source file are initialised from top to bottom, and the table reads it
// while it is being built.
const std::string refuse_text = " exists: would refuse (-f replaces it, -n skips it)\n";

// The expected lines depend on the files the test lays out: only c.mag and old.bmp exist
// beforehand as outputs. In same_output_twice both spellings of a.bmp lead to outdir/a.mag; the
// first input claims that name, the second is refused, and the status becomes 1.
const DryCase dry_cases[] = {
    {"one_file", {"tomag", "--dry-run", "a.bmp"}, 0, "korumi: a.bmp -> a.mag: would convert\n"},
    {"batch_in_order_whatever_j",
     {"tomag", "--dry-run", "-j", "8", "a.bmp", "b.bmp", "p.png"},
     0,
     "korumi: a.bmp -> a.mag: would convert\nkorumi: b.bmp -> b.mag: would convert\n"
     "korumi: p.png -> p.mag: would convert\n"},
    {"existing_output_refused",
     {"tomag", "--dry-run", "a.bmp", "c.bmp"},
     1,
     "korumi: a.bmp -> a.mag: would convert\nkorumi: c.bmp -> c.mag" + refuse_text},
    {"existing_output_skipped",
     {"tomag", "--dry-run", "-n", "c.bmp", "a.bmp"},
     0,
     "korumi: c.bmp -> c.mag exists: would skip\nkorumi: a.bmp -> a.mag: would convert\n"},
    {"existing_output_replaced",
     {"tomag", "--dry-run", "-f", "c.bmp"},
     0,
     "korumi: c.bmp -> c.mag exists: would replace\n"},
    {"f_does_not_replace_a_directory",
     {"tomag", "--dry-run", "-f", "-o", "outdir", "a.bmp"},
     1,
     "korumi: a.bmp -> outdir: refused: is a directory\n"},
    {"own_input",
     {"tomag", "--dry-run", "-f", "-o", "a.bmp", "a.bmp"},
     1,
     "korumi: a.bmp -> a.bmp: refused: the output a.bmp is the input itself\n"},
    {"missing_input",
     {"tomag", "--dry-run", "none.bmp", "a.bmp"},
     1,
     "korumi: none.bmp -> none.mag: refused: cannot open the source file: No such file or "
     "directory\nkorumi: a.bmp -> a.mag: would convert\n"},
    {"directory_without_r",
     {"tomag", "--dry-run", "tree"},
     1,
     "korumi: tree: refused: is a directory; -r converts the files below it\n"},
    {"same_output_twice",
     {"tomag", "--dry-run", "-d", "outdir", "a.bmp", "./a.bmp"},
     1,
     "korumi: a.bmp -> outdir/a.mag: would convert\n"
     "korumi: ./a.bmp -> outdir/a.mag: refused: its output outdir/a.mag is also the output of "
     "a.bmp\n"},
    // -r with -d would make outdir/sub: a dry run makes no directory either.
    {"recursive_into_d",
     {"tomag", "--dry-run", "-r", "-d", "outdir", "tree"},
     0,
     "korumi: tree/sub/y.bmp -> outdir/sub/y.mag: would convert\n"},
    {"tobmp_refused_and_skipped",
     {"tobmp", "--dry-run", "-n", "pic.mag", "old.mag"},
     0,
     "korumi: pic.mag -> pic.bmp: would convert\nkorumi: old.mag -> old.bmp exists: would skip\n"},
    {"topng", {"topng", "--dry-run", "pic.mag"}, 0, "korumi: pic.mag -> pic.png: would convert\n"},
    {"standard_input_is_not_read",
     {"tomag", "--dry-run", "-", "-o", "x.mag"},
     0,
     "korumi: standard input -> x.mag: would convert\n"},
    {"quiet_still_tells",
     {"tomag", "-q", "--dry-run", "c.bmp"},
     1,
     "korumi: c.bmp -> c.mag" + refuse_text},
};

class DryRun : public ::testing::TestWithParam<DryCase> {};

// Lays out one tree for all cases, takes a snapshot, runs the tool and takes another. Output,
// status and tree are checked separately, so a run that prints the right lines but leaves
// something behind still fails.
TEST_P(DryRun, TellsAndTouchesNothing) {
    const DryCase& c = GetParam();
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(21, 9, 8, 1));
    write_file(dir.file("b.bmp"), small_bmp(13, 7, 4, 2));
    write_file(dir.file("c.bmp"), small_bmp(8, 8, 8, 3));
    write_file(dir.file("c.mag"), as_bytes("an older c.mag"));
    fs::copy_file(data_file("png/pillow_palette_8bit.png"), dir.file("p.png"));
    const Bytes mag = api_mag(small_bmp(17, 5, 8, 5), build_header_text({"", "X", ""}));
    write_file(dir.file("pic.mag"), mag);
    write_file(dir.file("old.mag"), mag);
    write_file(dir.file("old.bmp"), as_bytes("an older old.bmp"));
    fs::create_directories(dir.path() / "tree/sub");
    fs::create_directories(dir.path() / "outdir");
    // Serves as TMPDIR for the run. Being inside the tree, it is covered by the snapshot, so a
    // temporary file made there shows through the directory's modification time even if the tool
    // deletes it again.
    fs::create_directories(dir.path() / "tmp");
    write_file(dir.file("tree/sub/y.bmp"), small_bmp(6, 3, 4, 7));
    // Taken after the last fixture is written; any later setup would look like a change made by
    // the tool.
    const auto before = snapshot(dir.path());

    const ToolResult r = run_korumi(c.args, ToolOptions()
                                                .in(dir.path())
                                                .feed(as_string(small_bmp(4, 4, 4, 0)))
                                                .with("TMPDIR=" + dir.file("tmp")));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    // Refusals are part of the answer of a dry run and go to standard output, so standard error
    // stays empty even in the cases with status 1.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cli, DryRun, ::testing::ValuesIn(runnable_cases(dry_cases)),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DryRunOption, ExcludesReport) {
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 1));
    const ToolResult r = run_korumi({"tomag", "--dry-run", "--report", "r.json", "a.bmp"},
                                    ToolOptions().in(dir.path()));
    // 2 stands for a wrong command line, as opposed to 1 for a run in which something was refused
    // or failed.
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("korumi: options --dry-run and --report exclude each other\n"))
        << r.err;
    // Neither a.mag nor r.json may appear: the conflict is found before any file is created.
    EXPECT_EQ(tree_files(dir.path()), std::set<std::string>{"a.bmp"});
}

// Writes to /dev/full fail with ENOSPC. As the lines on standard output are the whole result of a
// dry run, losing them must give status 1, and the message comes once although two inputs were
// listed.
TEST(DryRunOption, AFailedWriteIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 1));
    write_file(dir.file("b.bmp"), small_bmp(8, 8, 4, 2));
    const ToolResult r = run_korumi({"tomag", "--dry-run", "a.bmp", "b.bmp"},
                                    ToolOptions().in(dir.path()).output_to("/dev/full"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korumi: write error: No space left on device\n");
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"a.bmp", "b.bmp"}));
}

// ---- --report

// Runs python's JSON parser over the report: each line must be one JSON object, printed
// back as "input|output|status|reason|bytes_in|bytes_out" (None for null), sorted.
std::string parsed_report(const std::string& path) {
    // The program sits in single quotes for the shell and so must not contain one itself. A \n in
    // these literals ends a line of Python, while \\n reaches Python as its own escape. Sorting
    // the rows makes the result independent of the order in which parallel jobs write their lines.
    // 2>&1 puts a Python traceback into the returned text, where a failed comparison displays it.
    const std::string command =
        "/usr/bin/python3 -c 'import json,sys\n"
        "rows = []\n"
        "for l in sys.stdin:\n"
        "    d = json.loads(l)\n"
        "    assert sorted(d) == sorted([\"input\", \"output\", \"status\", \"reason\", "
        "\"bytes_in\", \"bytes_out\"]), d\n"
        "    rows.append(\"|\".join(str(d[k]) for k in "
        "(\"input\", \"output\", \"status\", \"reason\", \"bytes_in\", \"bytes_out\")))\n"
        "print(\"\\n\".join(sorted(rows)))' < '" +
        path + "' 2>&1";
    std::string out;
    // If popen fails the result stays empty, which matches no expected report since those hold at
    // least one row.
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;)
            out.append(buffer, n);
        // A line that is not JSON or has other keys makes Python exit with an error; the marker
        // then keeps the text from matching.
        if (::pclose(p) != 0) out += "(python failed)";
    }
    return out;
}

// file_size throws when the file is missing, so for an output this may only be called after the
// run that creates it.
std::string size_of(const std::string& path) {
    return std::to_string(fs::file_size(path));
}

// Six inputs cover the three statuses: a, b and the oddly named file are converted, c is skipped
// because -n finds c.mag, none.bmp is missing and rgb.bmp has too many colours. That gives the 3,
// 1 and 2 of the summary.
TEST(Report, OneJsonLinePerInputOfAMixedBatch) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(21, 9, 8, 1));
    write_file(dir.file("b.bmp"), small_bmp(13, 7, 4, 2));
    write_file(dir.file("c.bmp"), small_bmp(8, 8, 8, 3));
    write_file(dir.file("c.mag"), as_bytes("an older c.mag"));
    const std::string odd = "q\"\\\x01\xff.bmp";  // a quote, a backslash, a control, not UTF-8
    write_file(dir.file(odd), small_bmp(5, 5, 4, 4));
    fs::copy_file(data_file("rose_70x46_24bit.bmp"), dir.file("rgb.bmp"));

    const ToolResult r = run_korumi({"tomag", "-n", "-j", "4", "--report", "r.json", "a.bmp",
                                     "b.bmp", "c.bmp", "none.bmp", "rgb.bmp", odd},
                                    ToolOptions().in(dir.path()).with("LC_ALL=C.UTF-8"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.ends_with("korumi: 3 converted, 1 skipped, 2 failed\n")) << r.err;
    // The byte FF cannot occur in UTF-8, so the report carries U+FFFD in its place, which is EF BF
    // BD when encoded. The quote, the backslash and the control character come back unchanged.
    const std::string odd_json = "q\"\\\x01\xEF\xBF\xBD";  // as python prints it back
    // The rows stand in the order Python sorts them: a, b, c, none, q, rgb. bytes_out is 0 for the
    // skipped c.bmp although the older c.mag has a size, because this run wrote nothing. A missing
    // input counts 0 bytes in, while the failed rgb.bmp still reports its real size.
    const std::string expected =
        "a.bmp|a.mag|converted|None|" + size_of(dir.file("a.bmp")) + "|" +
        size_of(dir.file("a.mag")) + "\n" + "b.bmp|b.mag|converted|None|" +
        size_of(dir.file("b.bmp")) + "|" + size_of(dir.file("b.mag")) + "\n" +
        "c.bmp|c.mag|skipped|exists|" + size_of(dir.file("c.bmp")) + "|0\n" +
        "none.bmp|none.mag|failed|cannot open the source file: No such file or directory|0|0\n" +
        odd_json + ".bmp|" + odd_json + ".mag|converted|None|" + size_of(dir.file(odd)) + "|" +
        size_of(dir.file("q\"\\\x01\xff.mag")) + "\n" +
        "rgb.bmp|rgb.mag|failed|has 3019 colours; MAG holds at most 256 (--colours 16 or "
        "--colours 256 reduces them)|" +
        size_of(dir.file("rgb.bmp")) + "|0\n";
    EXPECT_EQ(parsed_report(dir.file("r.json")), expected);
    // One line per input.
    const std::string text = as_string(read_file(dir.file("r.json")));
    // The parser would also accept a last line without its newline; counting the characters
    // requires one after each of the six.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
}

// -f replaces an older report: nothing of its content is left.
TEST(Report, ForceReplacesAnOlderReport) {
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 1));
    // Far longer than the new report, so that writing over it without truncating would leave a
    // tail of x behind.
    write_file(dir.file("r.json"), as_bytes(std::string(5000, 'x') + "\n"));
    const ToolResult r =
        run_korumi({"tomag", "-f", "--report", "r.json", "a.bmp"}, ToolOptions().in(dir.path()));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = as_string(read_file(dir.file("r.json")));
    // Checks the raw text, and so fixes the order of the first keys and the spaces after colon and
    // comma, which the comparison through Python ignores.
    EXPECT_TRUE(text.starts_with("{\"input\": \"a.bmp\", \"output\": \"a.mag\"")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(text.find("xxx"), std::string::npos);
}

// The image goes to standard output and the report to its file, so r.out holds nothing but the
// converted bytes and its size must equal bytes_out.
TEST(Report, StandardInputAndOutputAreDashes) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
    ScratchDir dir;
    const Bytes bmp = small_bmp(8, 8, 4, 1);
    const ToolResult r = run_korumi({"tomag", "--report", "r.json", "-", "-o", "-"},
                                    ToolOptions().in(dir.path()).feed(as_string(bmp)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(parsed_report(dir.file("r.json")), "-|-|converted|None|" +
                                                     std::to_string(bmp.size()) + "|" +
                                                     std::to_string(r.out.size()) + "\n");
}

struct BadReport {
    const char* name;
    std::vector<std::string> args;
    // 2 where the command line itself is wrong, 1 where it is valid but the report file cannot be
    // created; only the former ends with the hint about --help.
    int status;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const BadReport& c) {
    return os << c.name;
}

// An empty name and a dash get the same message: the report has no short form for standard output.
// cannot_create differs from the others in that it only shows when the file is opened, as nodir
// does not exist.
const BadReport bad_reports[] = {
    {"dash",
     {"tomag", "--report", "-", "a.bmp"},
     2,
     "korumi: option --report needs a file name (not -)\nTry 'korumi --help' for the options.\n"},
    {"empty",
     {"tomag", "--report=", "a.bmp"},
     2,
     "korumi: option --report needs a file name (not -)\nTry 'korumi --help' for the options.\n"},
    {"not_on_info",
     {"info", "--report", "r.json", "a.bmp"},
     2,
     "korumi: option --report does not apply to info\nTry 'korumi --help' for the options.\n"},
    {"cannot_create",
     {"tomag", "--report", "nodir/r.json", "a.bmp"},
     1,
     "korumi: nodir/r.json: cannot create the report: No such file or directory\n"},
};

class ReportRefused : public ::testing::TestWithParam<BadReport> {};

TEST_P(ReportRefused, NothingIsConverted) {
    const BadReport& c = GetParam();
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 1));
    const ToolResult r = run_korumi(c.args, ToolOptions().in(dir.path()));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // Only the input is left, so the report is checked before the first conversion and a refused
    // run leaves no partial result.
    EXPECT_EQ(tree_files(dir.path()), std::set<std::string>{"a.bmp"});
}

INSTANTIATE_TEST_SUITE_P(Cli, ReportRefused, ::testing::ValuesIn(bad_reports),
                         [](const auto& info) { return std::string(info.param.name); });

// A report that cannot be written is an error, and the conversions go on.
TEST(Report, AFullDiskIsAnError) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 1));
    // Standard output is /dev/full here, so writing the report to /dev/stdout meets the failing
    // device, while a.mag goes to the scratch directory and is completed.
    const ToolResult r = run_korumi({"tomag", "--report", "/dev/stdout", "a.bmp"},
                                    ToolOptions().in(dir.path()).output_to("/dev/full"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korumi: /dev/stdout: write error: No space left on device\n");
    EXPECT_TRUE(fs::exists(dir.file("a.mag")));
}

// ---- the report is an output of the run

// The names of the standard streams write the lines into the stream, however they are
// spelled, and a name of the very file standard output is.
TEST(Report, TheStandardStreamsTakeTheLines) {
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 1));
    // A link of the test's own to descriptor 2, to show that the stream is recognised by what the
    // name leads to and not by its spelling.
    fs::create_symlink("/proc/thread-self/fd/2", dir.file("to_stderr"));
    const std::string line = "{\"input\": \"a.bmp\", \"output\": \"a.mag\"";
    for (const char* name :
         {"/dev/stdout", "/proc/self/fd/1", "/proc/thread-self/fd/1", "out", "/dev/stderr",
          "/dev/./stderr", "//dev/fd/2", "/proc/thread-self/fd/2", "to_stderr"}) {
        SCOPED_TRACE(name);
        // -f is needed from the second round on, when a.mag of the round before exists. Standard
        // output is the file named out, so the plain name "out" in the list means that very file.
        const ToolResult r = run_korumi({"tomag", "-f", "-q", "--report", name, "a.bmp"},
                                        ToolOptions().in(dir.path()).output_to(dir.file("out")));
        EXPECT_EQ(r.status, 0) << r.err;
        const std::string out = as_string(read_file(dir.file("out")));
        // Names with a 2 or ending in stderr belong to standard error, the rest to standard
        // output. Both branches are const strings that outlive the reference, so nothing is
        // copied.
        const std::string& written = std::string(name).find('2') != std::string::npos ||
                                             std::string(name) == "to_stderr" ||
                                             std::string(name).ends_with("stderr")
                                         ? r.err
                                         : out;
        EXPECT_TRUE(written.starts_with(line)) << "out: " << out << "\nerr: " << r.err;
    }
    // A tool that replaced its report by renaming a new file over the name would, if permitted,
    // turn these system links into regular files.
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    EXPECT_TRUE(fs::is_symlink("/dev/stderr"));
}

struct ReportClash {
    const char* name;
    std::vector<std::string> args;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const ReportClash& c) {
    return os << c.name;
}

// Like refuse_text, it must be defined above the table that uses it while being initialised.
const std::string cannot = "cannot create the report: ";

// Each row names a report that is already something else in the run or may not be overwritten. The
// message repeats both names as they were typed: sub/../a.bmp and ./a.bmp are spelled differently
// but found to be one file. The rows with -f show that it permits replacing an older report, but
// not an input, an output, a link or a special file.
const ReportClash report_clashes[] = {
    {"the_input",
     {"tomag", "--report", "a.bmp", "a.bmp"},
     "korumi: a.bmp: " + cannot + "is the input a.bmp\n"},
    {"the_input_by_another_name",
     {"tomag", "-f", "--report", "sub/../a.bmp", "./a.bmp"},
     "korumi: sub/../a.bmp: " + cannot + "is the input ./a.bmp\n"},
    {"standard_input",
     {"tomag", "-o", "new.mag", "--report", "/dev/stdin", "-"},
     "korumi: /dev/stdin: " + cannot + "is standard input\n"},
    {"the_list",
     {"tomag", "-f", "--files-from", "list", "--report", "list"},
     "korumi: list: " + cannot + "is the list of --files-from\n"},
    {"a_new_output",
     {"tomag", "--report", "a.mag", "a.bmp"},
     "korumi: a.mag: " + cannot + "is the output of a.bmp\n"},
    {"an_output_below_d",
     {"tomag", "-r", "-d", "out", "--report", "out/sub/c.mag", "tree"},
     "korumi: out/sub/c.mag: " + cannot + "is the output of tree/sub/c.bmp\n"},
    {"the_output_n_keeps",
     {"tomag", "-n", "--report", "b.mag", "b.bmp"},
     "korumi: b.mag: " + cannot + "is the output of b.bmp\n"},
    {"the_output_f_replaces",
     {"tomag", "-f", "--report", "./b.mag", "b.bmp"},
     "korumi: ./b.mag: " + cannot + "is the output of b.bmp\n"},
    {"standard_output",
     {"tomag", "-o", "-", "--report", "/dev/stdout", "a.bmp"},
     "korumi: /dev/stdout: " + cannot + "is standard output, the output of a.bmp\n"},
    {"an_existing_file",
     {"tomag", "--report", "r.json", "a.bmp"},
     "korumi: r.json: " + cannot + "exists; -f replaces it\n"},
    {"an_existing_file_with_n",
     {"tomag", "-n", "--report", "r.json", "a.bmp"},
     "korumi: r.json: " + cannot +
         "exists; -n skips outputs, not the report: nothing converted (-f replaces it)\n"},
    {"a_link_to_another_file",
     {"tomag", "-f", "--report", "planted.json", "a.bmp"},
     "korumi: planted.json: " + cannot + "is a symbolic link\n"},
    {"a_link_to_nowhere",
     {"tomag", "-f", "--report", "dangling.json", "a.bmp"},
     "korumi: dangling.json: " + cannot + "is a symbolic link\n"},
    {"a_hard_link",
     {"tomag", "-f", "--report", "hard.json", "a.bmp"},
     "korumi: hard.json: " + cannot + "has other names (hard links)\n"},
    {"a_fifo_without_a_reader",
     {"tomag", "-f", "--report", "fifo", "a.bmp"},
     "korumi: fifo: " + cannot + "is not a regular file\n"},
    {"a_device",
     {"tomag", "-f", "--report", "/dev/full", "a.bmp"},
     "korumi: /dev/full: " + cannot + "is not a regular file\n"},
    {"a_directory",
     {"tomag", "-f", "--report", "dir", "a.bmp"},
     "korumi: dir: " + cannot + "is a directory\n"},
};

class ReportIsAnOutput : public ::testing::TestWithParam<ReportClash> {};

// Each refused before anything converts, and every file of the tree as it was: the
// inputs, -n's kept output, the older report, a link's target. Standard input is a.bmp.
TEST_P(ReportIsAnOutput, RefusedBeforeAnyConversion) {
    const ReportClash& c = GetParam();
    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 4, 1));
    write_file(dir.file("b.bmp"), small_bmp(8, 8, 4, 2));
    write_file(dir.file("b.mag"), as_bytes("the b.mag that -n keeps"));
    fs::create_directories(dir.file("tree/sub"));
    write_file(dir.file("tree/sub/c.bmp"), small_bmp(8, 8, 4, 3));
    fs::create_directories(dir.file("sub"));
    fs::create_directories(dir.file("out"));
    fs::create_directories(dir.file("dir"));
    write_file(dir.file("r.json"), as_bytes("an older report"));
    write_file(dir.file("list"), as_bytes("a.bmp\n"));
    write_file(dir.file("victim"), as_bytes("another user's target"));
    fs::create_symlink(dir.file("victim"), dir.file("planted.json"));
    // The target does not exist. Opening the report through the link would create it, and the
    // snapshot would then hold one more entry.
    fs::create_symlink(dir.file("made-by-the-link"), dir.file("dangling.json"));
    // hard.json and victim are two names of one file, so writing the report into it would change
    // victim as well.
    fs::create_hard_link(dir.file("victim"), dir.file("hard.json"));
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    const auto before = snapshot(dir.path());

    // A tool that opened the FIFO would wait for a reader: one comes after a while, so
    // that such a run ends (and fails the checks) instead of hanging.
    std::atomic<bool> done{false};
    // Waits up to 500 times 10 ms, about 5 seconds, and leaves at once when the tool has ended by
    // then, so normal runs are hardly delayed.
    std::thread reader([&] {
        for (int i = 0; i < 500 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done) return;
        // O_NONBLOCK lets this open return even when no writer is there. The descriptor is held
        // until the tool ends, so that a blocked writer is released and does not lose its reader
        // right away.
        const int fd = ::open(dir.file("fifo").c_str(), O_RDONLY | O_NONBLOCK);
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd >= 0) ::close(fd);
    });
    // Standard output is kept in a second directory, because a new file inside the first would
    // itself make the snapshots differ.
    ScratchDir elsewhere;
    const ToolResult r = run_korumi(c.args, ToolOptions()
                                                .in(dir.path())
                                                .input_from(dir.file("a.bmp"))
                                                .output_to(elsewhere.file("stdout")));
    // Has to be set before join, as the thread ends only once it sees the flag. No ASSERT may
    // return between starting the thread and joining it: destroying a joinable std::thread
    // terminates the program.
    done = true;
    reader.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(snapshot(dir.path()), before);
    // No image reached standard output either, which matters for the case with -o -.
    EXPECT_EQ(fs::file_size(elsewhere.file("stdout")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cli, ReportIsAnOutput, ::testing::ValuesIn(report_clashes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the progress line

// A batch of many small files on a terminal: the line is redrawn far less often than once
// a file, yet shows the first file and the last.
TEST(Progress, RedrawsFarFewerTimesThanFiles) {
    ScratchDir dir;
    constexpr int files = 300;
    // One job keeps the files in order, so that f0 is known to be the first shown and f299 the
    // last.
    std::vector<std::string> args = {"tomag", "-j", "1"};
    const Bytes bmp = small_bmp(4, 2, 4, 1);
    for (int i = 0; i < files; ++i) {
        args.push_back("f" + std::to_string(i) + ".bmp");
        write_file(dir.file(args.back()), bmp);
    }
    const ToolResult r = run_korumi(args, ToolOptions().in(dir.path()).error_terminal());
    ASSERT_EQ(r.status, 0) << r.err;
    // Carriage returns stand for redraws. The terminal also turns each newline into \r\n, so the
    // end of the summary adds to the count; the limit of 300 / 3 = 100 leaves room for that.
    const auto redraws = std::count(r.err.begin(), r.err.end(), '\r');
    EXPECT_LT(redraws, files / 3) << r.err;
    EXPECT_NE(r.err.find("korumi: 1/300 f0.bmp"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("korumi: 300/300 f299.bmp"), std::string::npos) << r.err;
    // \033[K clears the rest of the progress line before the summary takes its place, so no
    // remains of a longer text stay visible.
    EXPECT_TRUE(r.err.ends_with("\033[Kkorumi: 300 converted, 0 skipped, 0 failed\r\n")) << r.err;
}

}  // namespace
}  // namespace korumi::test
