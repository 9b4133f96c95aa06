// One table of command lines, each run in a fresh tree of small files: the exit status,
// the exact standard error, the files that appear (and nothing else: no temporary file,
// no output under a wrong name) and whether the existing output c.mag was replaced.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

// The bytes c.mag holds before each run. They don't start with a MAG signature, so a rewritten
// c.mag can't be mistaken for an untouched one.
const std::string old_output = "an older c.mag";
// Ends the expected error of each row with status 2, and of no other row. It must stay above
// `cases`: both are set up at run time in the order they are defined, so a table placed earlier
// would be built from a string that does not exist yet.
const std::string try_help = "Try 'korumi --help' for the options.\n";

// a.bmp b.bmp c.bmp -n.bmp: convertible; rgb.bmp: 24 bits; c.mag: an existing output;
// pic.mag: a MAG; tree/: files for -r; outdir/: an empty directory; list.txt: two names;
// treelink, sublink: symbolic links to tree/ and tree/sub/.
void make_tree(const ScratchDir& dir) {
    // The arguments are width, height, bits and seed; the pictures between them cover both the
    // 4-bit and the 8-bit form.
    write_file(dir.file("a.bmp"), small_bmp(21, 9, 8, 1));
    write_file(dir.file("b.bmp"), small_bmp(13, 7, 4, 2));
    write_file(dir.file("c.bmp"), small_bmp(8, 8, 8, 3));
    // The name begins like the option -n, so the row end_of_options can only convert it because
    // "--" comes first.
    write_file(dir.file("-n.bmp"), small_bmp(5, 5, 4, 4));
    // The row refused_24_bit_batch_goes_on expects this picture's colour count, 3019, in its
    // message, so another picture here means another number there.
    fs::copy_file(data_file("rose_70x46_24bit.bmp"), dir.file("rgb.bmp"));
    // It lies where `tomag c.bmp` puts its output by default, which is what sets off the rows
    // about existing files, -f and -n.
    write_file(dir.file("c.mag"), as_bytes(old_output));
    // Made by the library and not by a run of the tool, so the tobmp rows do not depend on tomag
    // working.
    write_file(dir.file("pic.mag"),
               api_mag(small_bmp(17, 5, 8, 5), build_header_text({"", "X", ""})));
    // Also creates tree/ itself, which must be there before the pictures below are written into
    // it.
    fs::create_directories(dir.path() / "tree/sub");
    fs::create_directories(dir.path() / "outdir");
    write_file(dir.file("tree/x.bmp"), small_bmp(9, 4, 8, 6));
    // The capital extension checks that -r matches it in either case and that only the extension
    // changes: the output is sub/Y.mag.
    write_file(dir.file("tree/sub/Y.BMP"), small_bmp(6, 3, 4, 7));
    // With -r this file must be passed over without a word: the rows expect "2 converted, 0
    // skipped, 0 failed", so counting it in any way would show.
    write_file(dir.file("tree/sub/note.txt"), as_bytes("not a picture"));
    // The empty line in the middle must be ignored; taken as a name, it would add a third input to
    // the expected summary of two.
    write_file(dir.file("list.txt"), as_bytes("a.bmp\n\nb.bmp\n"));
    // Other names of tree/ and tree/sub/ (tree_files does not follow them).
    fs::create_directory_symlink("tree", dir.path() / "treelink");
    // The system resolves sublink/.. to tree/, so sublink/../x.bmp is tree/x.bmp. Folding the text
    // alone would give x.bmp in the top directory, which does not exist, and the clash of outputs
    // would be missed.
    fs::create_directory_symlink("tree/sub", dir.path() / "sublink");
}

// One command line with all that it may change. The members left out of a row mean that nothing
// new appears, c.mag keeps its bytes and standard input is empty.
struct Case {
    const char* name;
    std::vector<std::string> args;
    // In the table, 0 means that no input failed, even if some were skipped or a text was cut; 1
    // that at least one failed, though others may have been converted; 2 that the command line was
    // refused, and then no file may appear.
    int status;
    // Compared as a whole, so the order of lines counts. Rows whose messages depend on the order
    // of several conversions pass -j1 to make it fixed.
    std::string err;
    std::set<std::string> new_files;  // files that must appear, and no others
    // When false, c.mag must still hold old_output. A replaced c.mag does not belong in new_files,
    // since it is there before the run.
    bool replaces_c_mag = false;
    // A std::string and not a C string, because the lists for -0 contain NUL bytes.
    std::string input;  // standard input

    // The parameters have the members' names; inside the parentheses of the initializers the name
    // means the parameter, so each one is moved into its member. A row that gives `input` must
    // also spell out the two arguments before it, as files_from_stdin does with its files and
    // `false`.
    Case(const char* name, std::vector<std::string> args, int status, std::string err,
         std::set<std::string> new_files = {}, bool replaces_c_mag = false, std::string input = {})
        : name(name),
          args(std::move(args)),
          status(status),
          err(std::move(err)),
          new_files(std::move(new_files)),
          replaces_c_mag(replaces_c_mag),
          input(std::move(input)) {}
};

// GoogleTest finds this through the namespace of Case and prints the row's name for the parameter;
// without it, failures would show the object's raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

// The closing line of a run that converts two files. A single file named on the command line gets
// no such line, but a list does even with one name, as files_from_lines_with_cr shows. Like
// try_help, it must be defined before the table.
const std::string summary_2 = "korumi: 2 converted, 0 skipped, 0 failed\n";

// Lists with NUL bytes need an explicit length, or the string would end at the first NUL. The 14
// of files_from_null_separated is 13 written bytes plus the literal's own final NUL, so the list
// has an empty name in the middle and another at its end, both to be ignored. In
// machine_cut_at_a_whole_character the text takes 1 + 2 + 2 = 5 bytes in CP932; the field holds 4,
// but half a character may not stay, so 3 bytes are kept while the message names the limit of 4.
const Case cases[] = {
    {"beside_input", {"tomag", "a.bmp"}, 0, "", {"a.mag"}},
    {"named_by_o", {"tomag", "-o", "out.mag", "a.bmp"}, 0, "", {"out.mag"}},
    {"into_d",
     {"tomag", "-d", "outdir", "a.bmp", "b.bmp"},
     0,
     summary_2,
     {"outdir/a.mag", "outdir/b.mag"}},
    {"r_beside", {"tomag", "-r", "tree"}, 0, summary_2, {"tree/x.mag", "tree/sub/Y.mag"}},
    {"r_mirrors_under_d",
     {"tomag", "-r", "-d", "outdir", "tree"},
     0,
     summary_2,
     {"outdir/x.mag", "outdir/sub/Y.mag"}},
    {"tobmp_beside", {"tobmp", "pic.mag"}, 0, "", {"pic.bmp"}},
    {"tobmp_first_form", {"tobmp", "pic.mag", "out.bmp"}, 0, "", {"out.bmp"}},
    {"tomag_first_form", {"tomag", "a.bmp", "A.MAG"}, 0, "", {"A.MAG"}},
    {"existing_output",
     {"tomag", "c.bmp"},
     1,
     "korumi: c.mag: exists; -f replaces it, -n skips it\n"},
    {"force_replaces", {"tomag", "--force", "c.bmp"}, 0, "", {}, true},
    {"no_clobber_skips",
     {"tomag", "-n", "c.bmp", "a.bmp"},
     0,
     "korumi: 1 converted, 1 skipped, 0 failed\n",
     {"a.mag"}},
    {"no_clobber_verbose",
     {"tomag", "-v", "--no-clobber", "c.bmp"},
     0,
     "korumi: c.bmp: skipped, c.mag exists\n"},
    {"verbose_names_files",
     {"tomag", "-v", "-j1", "a.bmp", "b.bmp"},
     0,
     "korumi: a.bmp -> a.mag\nkorumi: b.bmp -> b.mag\n" + summary_2,
     {"a.mag", "b.mag"}},
    {"quiet", {"tomag", "-q", "a.bmp", "b.bmp"}, 0, "", {"a.mag", "b.mag"}},
    {"own_output_even_with_f",
     {"tomag", "-f", "-o", "a.bmp", "a.bmp"},
     1,
     "korumi: a.bmp: the output a.bmp is the input itself\n"},
    {"refused_24_bit_batch_goes_on",
     {"tomag", "-j", "1", "a.bmp", "rgb.bmp", "b.bmp"},
     1,
     "korumi: rgb.bmp: has 3019 colours; MAG holds at most 256 (--colours 16 or --colours 256 "
     "reduces them)\n"
     "korumi: 2 converted, 0 skipped, 1 failed\n",
     {"a.mag", "b.mag"}},
    {"missing_input",
     {"tomag", "-q", "-j1", "none.bmp", "a.bmp"},
     1,
     "korumi: none.bmp: cannot open the source file: No such file or directory\n",
     {"a.mag"}},
    {"directory_without_r",
     {"tomag", "tree"},
     1,
     "korumi: tree: is a directory; -r converts the files below it\n"},
    {"same_output_twice",
     {"tomag", "-j1", "-d", "outdir", "a.bmp", "./a.bmp"},
     1,
     "korumi: ./a.bmp: its output outdir/a.mag is also the output of a.bmp\n"
     "korumi: 1 converted, 0 skipped, 1 failed\n",
     {"outdir/a.mag"}},
    // Two names of one output: the second input fails, even with -f.
    {"same_output_through_a_linked_directory",
     {"tomag", "-f", "-j1", "tree/x.bmp", "treelink/x.bmp"},
     1,
     "korumi: treelink/x.bmp: its output treelink/x.mag is also the output of tree/x.bmp\n"
     "korumi: 1 converted, 0 skipped, 1 failed\n",
     {"tree/x.mag"}},
    {"same_output_through_dot_dot_of_a_link",
     {"tomag", "-j1", "tree/x.bmp", "sublink/../x.bmp"},
     1,
     "korumi: sublink/../x.bmp: its output sublink/../x.mag is also the output of tree/x.bmp\n"
     "korumi: 1 converted, 0 skipped, 1 failed\n",
     {"tree/x.mag"}},
    {"same_output_beside_the_input",
     {"tomag", "-j1", "a.bmp", "./a.bmp", "tree/../a.bmp"},
     1,
     "korumi: ./a.bmp: its output ./a.mag is also the output of a.bmp\n"
     "korumi: tree/../a.bmp: its output tree/../a.mag is also the output of a.bmp\n"
     "korumi: 1 converted, 0 skipped, 2 failed\n",
     {"a.mag"}},
    {"missing_output_directory",
     {"tomag", "-o", "nodir/x.mag", "a.bmp"},
     1,
     "korumi: nodir/x.mag: cannot create the destination file: No such file or directory\n"},
    {"end_of_options", {"tomag", "--", "-n.bmp"}, 0, "", {"-n.mag"}},
    {"files_from", {"tomag", "--files-from", "list.txt"}, 0, summary_2, {"a.mag", "b.mag"}},
    {"files_from_stdin",
     {"tomag", "--files-from", "-"},
     0,
     summary_2,
     {"a.mag", "b.mag"},
     false,
     "a.bmp\nb.bmp\n"},
    {"files_from_null_separated",
     {"tomag", "-0", "--files-from", "-"},
     0,
     summary_2,
     {"a.mag", "b.mag"},
     false,
     std::string("a.bmp\0\0b.bmp\0", 14)},
    // A list written on Windows: the CR stays part of the name, and the message shows it.
    {"files_from_with_crlf",
     {"tomag", "-j1", "--null", "--files-from", "-"},
     1,
     "korumi: a.bmp\\r\\n: cannot open the source file: No such file or directory\n"
     "korumi: 1 converted, 0 skipped, 1 failed\n",
     {"b.mag"},
     false,
     std::string("a.bmp\r\n\0b.bmp\0", 15)},
    {"files_from_lines_with_cr",
     {"tomag", "--files-from", "-"},
     1,
     "korumi: a.bmp\\r: cannot open the source file: No such file or directory\n"
     "korumi: 0 converted, 0 skipped, 1 failed\n",
     {},
     false,
     "a.bmp\r\n"},
    {"control_characters_of_names_are_escaped",
     {"tomag", "\x1b]0;owned\a\x9b.bmp"},
     1,
     "korumi: \\x1b]0;owned\\x07\\x9b.bmp: cannot open the source file: No such file or "
     "directory\n"},
    {"usage_null_without_list",
     {"tomag", "-0", "a.bmp"},
     2,
     "korumi: option -0 goes with --files-from\n" + try_help},
    {"usage_no_input", {"tomag"}, 2, "korumi: no input files\n" + try_help},
    {"usage_o_with_two_inputs",
     {"tomag", "-o", "x.mag", "a.bmp", "b.bmp"},
     2,
     "korumi: option -o takes exactly one input\n" + try_help},
    {"usage_unknown_option",
     {"tomag", "--colour", "a.bmp"},
     2,
     "korumi: unknown option --colour\n" + try_help},
    {"usage_f_and_n",
     {"tomag", "-fn", "a.bmp"},
     2,
     "korumi: options -f and -n exclude each other\n" + try_help},
    {"usage_bad_jobs",
     {"tomag", "-j", "0", "a.bmp"},
     2,
     "korumi: option -j needs a number from 1 to 1024\n" + try_help},
    {"usage_header_option_on_tobmp",
     {"tobmp", "--memo", "x", "pic.mag"},
     2,
     "korumi: option --memo does not apply to tobmp\n" + try_help},
    {"usage_missing_d",
     {"tomag", "-d", "nodir", "a.bmp"},
     2,
     "korumi: -d nodir: no such directory\n" + try_help},
    {"usage_stdin_without_o",
     {"tobmp", "-"},
     2,
     "korumi: the input - (standard input) needs -o FILE or -o -\n" + try_help},
    {"usage_missing_list",
     {"tomag", "--files-from", "nolist.txt"},
     2,
     "korumi: nolist.txt: No such file or directory\n" + try_help},
    {"usage_memo_not_cp932",
     {"tomag", "--memo", "snow \xE2\x98\x83", "a.bmp"},
     2,
     "korumi: --memo: has characters that CP932 cannot hold\n" + try_help},
    {"usage_user_not_in_locale",
     {"tomag", "--user", "\xFF\xFE", "a.bmp"},
     2,
     "korumi: --user: not valid text in the locale's encoding (UTF-8)\n" + try_help},
    {"user_cut_to_17_bytes",
     {"tomag", "--user", "ABCDEFGHIJKLMNOPQR", "a.bmp"},
     0,
     "korumi: warning: --user cut to 17 bytes: ABCDEFGHIJKLMNOPQ\n",
     {"a.mag"}},
    {"machine_cut_at_a_whole_character",
     {"tomag", "--machine", "a\xE3\x81\x82\xE3\x81\x84", "a.bmp"},  // aあい
     0,
     "korumi: warning: --machine cut to 4 bytes: a\xE3\x81\x82\n",
     {"a.mag"}},
    {"cut_quietly_with_q", {"tomag", "-q", "--machine", "PC9801", "a.bmp"}, 0, "", {"a.mag"}},
    {"usage_memo_with_1a",
     {"tomag", "--memo", "end\x1A", "a.bmp"},
     2,
     "korumi: --memo: the text contains the byte 0x1A, which would end the comment\n" + try_help},
};

// Holds no state: each row is a test of its own and builds its own tree, so rows can run alone or
// in any order.
class CommandTable : public ::testing::TestWithParam<Case> {};

// Lists the tree before and after the run and compares the difference with the row. The checks are
// EXPECTs, so one wrong row shows its status, messages and files together.
TEST_P(CommandTable, StatusMessagesAndFiles) {
    const Case& c = GetParam();
    ScratchDir dir;
    make_tree(dir);
    // Taken after make_tree and before the run, so that it holds the input files and nothing of
    // the tool's.
    const std::set<std::string> before = tree_files(dir.path());
    // The tool runs inside the tree, which keeps the names in its messages relative as the table
    // has them. The locale fixes both the language of the system's error texts and the encoding
    // that the --user and --memo rows rely on. TMPDIR lies inside the tree too, so a temporary
    // file left behind turns up in the listing below.
    const ToolResult r = run_korumi(c.args, ToolOptions()
                                                .in(dir.path())
                                                .feed(c.input)
                                                .with("LC_ALL=C.UTF-8")
                                                .with("TMPDIR=" + dir.file("outdir")));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    // No row sends a picture to standard output, so even summaries and -v lines must go to
    // standard error.
    EXPECT_EQ(r.out, "");

    // Comparing whole sets catches a missing output, an unexpected file and a vanished input
    // alike. For beside_input it is the old listing plus a.mag.
    std::set<std::string> expected = before;
    expected.insert(c.new_files.begin(), c.new_files.end());
    EXPECT_EQ(tree_files(dir.path()), expected);
    for (const std::string& file : c.new_files) {
        const std::string head = as_string(read_file(dir.file(file))).substr(0, 8);
        // A BMP is known by its first 2 bytes, a MAG by 8, the two spaces included. The test for
        // "bmp" is case-sensitive, so A.MAG is rightly checked as a MAG.
        EXPECT_EQ(head.substr(0, file.ends_with("bmp") ? 2 : 8),
                  file.ends_with("bmp") ? "BM" : "MAKI02  ")
            << file;
    }
    const std::string c_mag = as_string(read_file(dir.file("c.mag")));
    // The replaced file must equal the library's result byte for byte. Its header has the user
    // KAPRONE because the row gives no header options and that is the tool's default.
    if (c.replaces_c_mag)
        EXPECT_EQ(read_file(dir.file("c.mag")),
                  api_mag(read_file(dir.file("c.bmp")), build_header_text({"", "KAPRONE", ""})));
    else
        EXPECT_EQ(c_mag, old_output);
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores only; GoogleTest stops the program otherwise.
INSTANTIATE_TEST_SUITE_P(Cli, CommandTable, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The header options reach the file as CP932, as the library builds them.
TEST(HeaderText, MachineUserAndMemoAreWrittenAsCp932) {
    ScratchDir dir;
    // Kept in a variable because the library must encode the very same picture for the comparison
    // at the end.
    const Bytes bmp = small_bmp(30, 10, 4, 9);
    write_file(dir.file("a.bmp"), bmp);
    // The texts are passed as UTF-8 bytes, which LC_ALL tells the tool to expect. All of them fit
    // their fields: PC98 fills the 4 bytes of the machine exactly, and the user takes 4 of its 17.
    const ToolResult r =
        run_korumi({"tomag", "--machine", "PC98", "--user", "\xE5\xA4\xAA\xE9\x83\x8E",  // 太郎
                    "--memo", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1", "a.bmp"},  // テスト
                   ToolOptions().in(dir.path()).with("LC_ALL=C.UTF-8"));
    // Without a successful run there is no a.mag to compare, so the test stops here and shows the
    // tool's message.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string user = "\x91\xBE\x98\x59";            // 太郎 in CP932
    const std::string memo = "\x83\x65\x83\x58\x83\x67 1";  // テスト 1 in CP932
    // Comparing the whole file checks the header texts and the picture data at once.
    EXPECT_EQ(read_file(dir.file("a.mag")), api_mag(bmp, build_header_text({"PC98", user, memo})));
}

// Texts longer than their fields are cut at whole characters, said on standard error, and
// read back by info as they were kept: the whole user name and a clean comment.
TEST(HeaderText, CutTextsReadBackWholeThroughInfo) {
    const std::string kana10 =  // あいうえおかきくけこ: 20 bytes in CP932
        "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A"
        "\xE3\x81\x8B\xE3\x81\x8D\xE3\x81\x8F\xE3\x81\x91\xE3\x81\x93";
    // Each kana takes 3 bytes in UTF-8 but 2 in CP932, so the first 24 bytes here are 8 kana, or
    // 16 bytes in the file. A ninth would need 18, one more than the field of 17 has.
    const std::string kana8 = kana10.substr(0, 8 * 3);  // あいうえおかきく: 16 bytes
    // Within this test the name hides the table `cases` above.
    const struct {
        const char* name;
        // Options with their values, put between "tomag" and --memo.
        std::vector<std::string> texts;
        std::string err;
        // In the order of the initializers below. A machine that was not given reads back empty, a
        // user that was not given as KAPRONE.
        std::string machine, user;  // as info shows them
    } cases[] = {
        {"machine inside a kana",
         {"--machine", "a\xE3\x81\x82\xE3\x81\x84"},
         "korumi: warning: --machine cut to 4 bytes: a\xE3\x81\x82\n",
         "a\xE3\x81\x82",
         "KAPRONE"},
        {"user of 18 letters",
         {"--machine", "PC98", "--user", "ABCDEFGHIJKLMNOPQR"},
         "korumi: warning: --user cut to 17 bytes: ABCDEFGHIJKLMNOPQ\n",
         "PC98",
         "ABCDEFGHIJKLMNOPQ"},
        {"user of 10 kana",
         {"--user", kana10},
         "korumi: warning: --user cut to 17 bytes: " + kana8 + "\n",
         "",
         kana8},
        {"both",
         {"--machine", "X68000", "--user", "ABCDEFGHIJKLMNOPQRS"},
         "korumi: warning: --machine cut to 4 bytes: X680\n"
         "korumi: warning: --user cut to 17 bytes: ABCDEFGHIJKLMNOPQ\n",
         "X680",
         "ABCDEFGHIJKLMNOPQ"},
        {"user of 17 letters, no cut",
         {"--user", "ABCDEFGHIJKLMNOPQ"},
         "",
         "",
         "ABCDEFGHIJKLMNOPQ"},
    };
    for (const auto& c : cases) {
        // Adds the case's name to failures, which would otherwise all point at the same lines of
        // the loop.
        SCOPED_TRACE(c.name);
        // A new directory for each case: with a.mag left from the case before, tomag would refuse
        // to overwrite it and exit with 1.
        ScratchDir dir;
        write_file(dir.file("a.bmp"), small_bmp(30, 10, 4, 9));
        std::vector<std::string> args = {"tomag"};
        args.insert(args.end(), c.texts.begin(), c.texts.end());
        args.insert(args.end(), {"--memo", "the memo", "a.bmp"});
        // Shared by both runs, since info must find a.mag in the same directory and print its
        // texts in the same encoding.
        const ToolOptions options = ToolOptions().in(dir.path()).with("LC_ALL=C.UTF-8");
        const ToolResult made = run_korumi(args, options);
        // Ends the whole test, not just this case, so later cases do not run after a failure here.
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(made.err, c.err);
        const ToolResult info = run_korumi({"info", "--json", "a.mag"}, options);
        ASSERT_EQ(info.status, 0) << info.err;
        // Matching the fields as one piece checks their order as well, and the closing quotes make
        // any stray byte after a cut text fail. The memo is the same in each case, so its size is
        // too; the last comma keeps 10 from matching a longer number such as 100.
        EXPECT_NE(info.out.find("\"machine\": \"" + c.machine + "\", \"user\": \"" + c.user +
                                "\", \"comment\": \"the memo\", \"comment_size\": 10,"),
                  std::string::npos)
            << info.out;
    }
}

}  // namespace
}  // namespace korumi::test
