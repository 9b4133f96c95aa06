// A conversion that fails leaves no partial output, no temporary file, and an existing
// output exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

const std::string old_text = "the old output, kept";

// An 8-bit picture of noise: its MAG is about as large as its pixels, which stay below
// the size at which the encoder would use temporary files.
Bytes noisy_bmp() {
    std::uint32_t state = 12345;
    return make_bmp(make_picture(176, 176, 8, [&](int, int) {
        state = state * 1103515245 + 12345;
        return static_cast<int>(state >> 24);
    }));
}

struct Failure {
    const char* name;
    std::vector<std::string> args;
    long file_size_limit;
    std::string err;
};

std::ostream& operator<<(std::ostream& os, const Failure& f) {
    return os << f.name;
}

// Every case has -f (or the check of an existing output would stop it before writing)
// and old.mag / old.bmp hold old_text before the run.
const Failure failures[] = {
    {"disk_full_mag",
     {"tomag", "-f", "--temp", "tmp", "-o", "old.mag", "big.bmp"},
     8192,
     "korumi: old.mag: write error: File too large\n"},
    {"disk_full_bmp",
     {"tobmp", "-f", "-o", "old.bmp", "big.mag"},
     8192,
     "korumi: old.bmp: write error: File too large\n"},
    {"damaged_mag",
     {"tobmp", "-f", "-o", "old.bmp", "cut.mag"},
     0,
     "korumi: cut.mag: damaged MAG file (sections do not agree)\n"},
    {"refused_input",
     {"tomag", "-f", "--temp", "tmp", "-o", "old.mag", "rgb.bmp"},
     0,
     "korumi: rgb.bmp: has 3019 colours; MAG holds at most 256 (--colours 16 or --colours 256 "
     "reduces them)\n"},
    {"missing_directory",
     {"tomag", "--temp", "tmp", "-o", "gone/new.mag", "big.bmp"},
     0,
     "korumi: gone/new.mag: cannot create the destination file: No such file or directory\n"},
    {"missing_temp_directory",
     {"tomag", "-f", "--temp", "gone", "-o", "old.mag", "big.bmp"},
     0,
     "korumi: gone: cannot create a temporary directory: No such file or directory\n"},
    {"disk_full_from_stdin",
     {"tomag", "-f", "--temp", "tmp", "-o", "old.mag", "-"},
     8192,
     "korumi: old.mag: write error: File too large\n"},
};

class FailedConversion : public ::testing::TestWithParam<Failure> {};

TEST_P(FailedConversion, LeavesTheDestinationAsItWas) {
    const Failure& f = GetParam();
    ScratchDir dir;
    const Bytes big = noisy_bmp();
    const Bytes big_mag = api_mag(big, build_header_text({"", "KAPRONE", ""}));
    ASSERT_GT(big_mag.size(), 16384u);
    write_file(dir.file("big.bmp"), big);
    write_file(dir.file("big.mag"), big_mag);
    write_file(dir.file("cut.mag"), Bytes(big_mag.begin(), big_mag.begin() + big_mag.size() / 2));
    std::filesystem::copy_file(data_file("rose_70x46_24bit.bmp"), dir.file("rgb.bmp"));
    write_file(dir.file("old.mag"), as_bytes(old_text));
    write_file(dir.file("old.bmp"), as_bytes(old_text));
    std::filesystem::create_directory(dir.path() / "tmp");
    const std::set<std::string> before = tree_files(dir.path());

    const ToolResult r = run_korumi(f.args, ToolOptions()
                                                .in(dir.path())
                                                .feed(as_string(big))
                                                .with("TMPDIR=" + dir.file("tmp"))
                                                .limit(f.file_size_limit));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, f.err);
    EXPECT_EQ(tree_files(dir.path()), before);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "tmp"));
    EXPECT_EQ(as_string(read_file(dir.file("old.mag"))), old_text);
    EXPECT_EQ(as_string(read_file(dir.file("old.bmp"))), old_text);
}

INSTANTIATE_TEST_SUITE_P(Cli, FailedConversion, ::testing::ValuesIn(failures),
                         [](const auto& info) { return std::string(info.param.name); });

// The same picture under the same limit is converted once the limit allows it, so the
// cases above fail because of the limit and not for another reason.
TEST(FailedConversion, SucceedsWithoutTheLimit) {
    ScratchDir dir;
    const Bytes big = noisy_bmp();
    write_file(dir.file("big.bmp"), big);
    write_file(dir.file("old.mag"), as_bytes(old_text));
    const ToolResult r = run_korumi(
        {"tomag", "-f", "-o", "old.mag", "big.bmp"},
        ToolOptions().in(dir.path()).with("TMPDIR=" + dir.path().string()).limit(1 << 20));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir.file("old.mag")), api_mag(big, build_header_text({"", "KAPRONE", ""})));
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"big.bmp", "old.mag"}));
}

}  // namespace
}  // namespace korumi::test
