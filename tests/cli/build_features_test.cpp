// What a build of the tool was made with: --version names it, and a build without PNG
// files refuses every input and output that needs them, for its own reason, before it
// writes anything.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

const std::string png_refusal =
    "PNG files are not part of this build (it is made without a PNG codec)";

// Each expected line is searched for with the newline before and after it, so a longer line that
// merely contains the words does not match. tool_has_png and tool_has_imagequant pick which of the
// two texts must appear.
TEST(BuildFeatures, VersionNamesWhatTheBuildIsMadeWith) {
    const ToolResult r = run_korumi({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(tool_has_png ? "\nPNG files: libspng\n"
                                      : "\nPNG files: not part of this build\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(tool_has_imagequant ? "\ncolour reduction: libimagequant\n"
                                             : "\ncolour reduction: not part of this build\n"),
              std::string::npos)
        << r.out;
    // Without libimagequant the tool is under the MIT License, whatever else it has.
    EXPECT_EQ(r.out.find("GPL") != std::string::npos, tool_has_imagequant) << r.out;
    // The line break is part of the searched phrase, so wrapping the licence text differently
    // fails this check.
    if (!tool_has_imagequant) {
        EXPECT_NE(r.out.find("is under\nthe MIT License"), std::string::npos) << r.out;
    }
}

#if !KORUMI_TOOL_HAS_PNG
// One command line and its refusal: status 2 where the command itself is refused, 1 where a named
// input file is.
struct PngRefusal {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string err;  // how standard error starts
};

// Lets GoogleTest print a failing case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const PngRefusal& c) {
    return os << c.name;
}

const std::string try_help = "\nTry 'korumi --help' for the options.\n";

// Rows with status 2 name the command and end with the help hint; rows with status 1 name the
// file.
const PngRefusal png_refusals[] = {
    {"topng", {"topng", "pic.mag"}, 2, "korumi: command topng: " + png_refusal + try_help},
    {"topng_dry_run",
     {"topng", "--dry-run", "pic.mag"},
     2,
     "korumi: command topng: " + png_refusal + try_help},
    {"thumbnail",
     {"thumbnail", "pic.mag", "thumb.png"},
     2,
     "korumi: command thumbnail: " + png_refusal + try_help},
    {"tomag_png", {"tomag", "p.png"}, 1, "korumi: p.png: " + png_refusal + "\n"},
    {"tomag_png_named", {"tomag", "-o", "x.mag", "p.png"}, 1, "korumi: p.png: " + png_refusal},
    {"info_png", {"info", "p.png"}, 1, "korumi: p.png: " + png_refusal},
};

class PngLessBuild : public ::testing::TestWithParam<PngRefusal> {};

// Both inputs really exist, pic.mag freshly encoded and p.png copied from the test data, so a
// missing file cannot be the cause of the refusal.
TEST_P(PngLessBuild, RefusesAndWritesNothing) {
    const PngRefusal& c = GetParam();
    ScratchDir dir;
    const Bytes bmp = small_bmp(12, 6, 8, 3);
    write_file(dir.file("pic.mag"), api_mag(bmp, build_header_text({"", "X", ""})));
    std::filesystem::copy_file(data_file("png/pillow_palette_8bit.png"), dir.file("p.png"));

    const ToolResult r = run_korumi(c.args, ToolOptions().in(dir.path()));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    // Only the start is compared, so a row may leave out what follows. If the output is shorter
    // than c.err, substr returns all of it and the comparison fails.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    // Exactly the two inputs may remain: an x.mag or thumb.png, even an empty one, would show up
    // here.
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"pic.mag", "p.png"}));
}

// The row's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cli, PngLessBuild, ::testing::ValuesIn(png_refusals),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
}  // namespace korumi::test
