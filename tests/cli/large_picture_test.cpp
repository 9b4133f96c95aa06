// tomag of BMP files of every size writes the bytes of the library's file conversion; the
// large ones without temporary files, so without a temporary directory at all.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

const std::string default_header = build_header_text({"", "KAPRONE", ""});

// The fixtures the encoder takes, and generated pictures on both sides of 1 MiB of rows up
// to the largest the format allows, flat, striped and noisy, at both depths.
std::vector<std::pair<std::string, Bytes>> pictures() {
    std::vector<std::pair<std::string, Bytes>> set;
    for (const std::string& name : convertible_fixtures())
        set.emplace_back(name, read_file(data_file(name)));
    struct Size {
        int width, height;
        unsigned bits;
    };
    for (const Size s : {Size{640, 400, 8}, Size{2048, 511, 8}, Size{2048, 512, 8},
                         Size{7704, 544, 4}, Size{3852, 544, 8}}) {
        const std::string name =
            std::to_string(s.width) + "x" + std::to_string(s.height) + "@" + std::to_string(s.bits);
        set.emplace_back(name + " flat",
                         make_bmp(make_picture(s.width, s.height, s.bits, [](int x, int y) {
                             return (x / 64 + y / 32) % 3;
                         })));
        set.emplace_back(name + " striped",
                         make_bmp(striped_random_picture(s.width, s.height, s.bits, 7, 4)));
        set.emplace_back(name + " noise",
                         make_bmp(random_picture(s.width, s.height, s.bits, 8, 1 << s.bits)));
    }
    return set;
}

bool large(const Bytes& bmp) {
    const std::uint32_t width = bmp[18] | bmp[19] << 8 | bmp[20] << 16 | bmp[21] << 24;
    const std::uint32_t height = bmp[22] | bmp[23] << 8 | bmp[24] << 16 | bmp[25] << 24;
    return (std::uint64_t{width} * bmp[28] + 31) / 32 * 4 * height >= 1024 * 1024;
}

TEST(LargePictures, ToolWritesTheBytesOfTheFileConversion) {
    for (const auto& [name, bmp] : pictures()) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        fs::create_directory(dir.path() / "tmp");
        write_file(dir.file("in.bmp"), bmp);
        // A large picture needs no temporary directory: one that is missing is no failure.
        const std::string temp = dir.file(large(bmp) ? "missing" : "tmp");
        const ToolResult r = run_korumi({"tomag", "-q", "-j", "4", "--temp", temp, "in.bmp"},
                                        ToolOptions().in(dir.path()));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir.file("in.mag")), api_mag(bmp, default_header));
        EXPECT_TRUE(fs::is_empty(dir.path() / "tmp"));
        EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    }
}

}  // namespace
}  // namespace korumi::test
