// Many conversions at a time give the same files as one at a time.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_support.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

// Runs the korumi tool in a scratch directory and judges it by exit status, error output and the
// files it leaves. The first test turns a tree of pictures into mag files and those back into bmp
// files, once with one job and once with eight, then compares the two sets of outputs. The second
// checks what is printed on a terminal and off it.
constexpr int batch_size = 300;

TEST(Batch, EightJobsGiveTheOutputsOfOne) {
    namespace fs = std::filesystem;
    ScratchDir dir;
    for (int i = 0; i < batch_size; ++i) {
        const fs::path sub = dir.path() / "src" / std::to_string(i % 7);
        fs::create_directories(sub);
        // The periods 29, 11 and 2 have no common factor and their product, 638, is above 300, so
        // no two pictures share width, height and depth: picture 30 is 4 x 9 at 4 bits.
        write_file((sub / ("p" + std::to_string(i) + ".bmp")).string(),
                   small_bmp(3 + i % 29, 1 + i % 11, i % 2 ? 8 : 4, i));
    }
    for (const char* out : {"mag1", "mag8", "bmp1", "bmp8"}) fs::create_directory(dir.path() / out);
    const ToolOptions in_dir = ToolOptions().in(dir.path());
    const std::string summary =
        "korumi: " + std::to_string(batch_size) + " converted, 0 skipped, 0 failed\n";

    for (const char* jobs : {"1", "8"}) {
        const std::string n = jobs;
        const ToolResult to_mag =
            run_korumi({"tomag", "-j", n, "-r", "-d", "mag" + n, "src"}, in_dir);
        EXPECT_EQ(to_mag.status, 0);
        EXPECT_EQ(to_mag.err, summary);
        const ToolResult to_bmp =
            run_korumi({"tobmp", "--jobs", n, "-r", "-d", "bmp" + n, "mag" + n}, in_dir);
        EXPECT_EQ(to_bmp.status, 0);
        EXPECT_EQ(to_bmp.err, summary);
    }
    for (const auto& [one, eight] : {std::pair{"mag1", "mag8"}, std::pair{"bmp1", "bmp8"}}) {
        const std::set<std::string> files = tree_files(dir.file(one));
        // The fixed count keeps two empty or equally short trees from passing as equal.
        ASSERT_EQ(files.size(), static_cast<std::size_t>(batch_size));
        ASSERT_EQ(tree_files(dir.file(eight)), files);
        for (const std::string& f : files)
            ASSERT_EQ(read_file(dir.file(std::string(one) + "/" + f)),
                      read_file(dir.file(std::string(eight) + "/" + f)))
                << f;
    }
}

// A progress line while a batch of more than a few files runs, and only on a terminal.
TEST(Batch, ProgressLineOnATerminal) {
    ScratchDir dir;
    // One job keeps the files in order, so p0 is 1/6 and p5 is 6/6.
    std::vector<std::string> args = {"tomag", "-j", "1"};
    for (int i = 0; i < 6; ++i) {
        args.push_back("p" + std::to_string(i) + ".bmp");
        write_file(dir.file(args.back()), small_bmp(8, 8, 4, i));
    }
    const ToolResult shown = run_korumi(args, ToolOptions().in(dir.path()).error_terminal());
    EXPECT_EQ(shown.status, 0);
    for (const char* part : {"korumi: 1/6 p0.bmp\r\033[K", "korumi: 6/6 p5.bmp\r\033[K"})
        EXPECT_NE(shown.err.find(part), std::string::npos) << shown.err;
    // The line ends in \r\n here because a terminal puts a \r before the \n.
    EXPECT_TRUE(shown.err.ends_with("\033[Kkorumi: 6 converted, 0 skipped, 0 failed\r\n"));

    // The first run's outputs are still there, yet all 6 must count as converted.
    args.insert(args.begin() + 1, "-f");
    const ToolResult piped = run_korumi(args, ToolOptions().in(dir.path()));
    EXPECT_EQ(piped.err, "korumi: 6 converted, 0 skipped, 0 failed\n");
    args.insert(args.begin() + 1, "-q");
    EXPECT_EQ(run_korumi(args, ToolOptions().in(dir.path()).error_terminal()).err, "");
}

}  // namespace
}  // namespace korumi::test
