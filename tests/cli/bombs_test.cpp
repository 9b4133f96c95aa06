// Files that claim far more pixels than the format's limits in a few bytes: a 1,080-byte
// RLE8 BMP of 16,384 x 16,384 and an RGBA PNG of 8,192 x 8,192 in some 260 KB of zlib.
// tomag and info refuse them from their headers, with the limits' reason, in an address
// space far smaller than their pixels, one at a time or eight at once. In-process, the
// picture layer asks the limits between the PNG back end's two steps: a file whose IDAT
// is no zlib at all is refused for its size before its pixels are decoded.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>

#include "cli_support.hpp"
#include "picture_input.hpp"
#include "png_facts.hpp"
#include "png_maker.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

constexpr rlim_t mib = 1024 * 1024;

void put_le(Bytes& b, std::size_t at, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// 16,384 x 16,384 at 8 bits, RLE8: the header, 256 black entries, and the end-of-bitmap code.
Bytes rle8_bomb() {
    Bytes b(54 + 1024 + 2, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_le(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    put_le(b, 10, 54 + 1024, 4);
    put_le(b, 14, 40, 4);
    put_le(b, 18, 16384, 4);
    put_le(b, 22, 16384, 4);
    put_le(b, 26, 1, 2);
    put_le(b, 28, 8, 2);
    put_le(b, 30, 1, 4);  // BI_RLE8
    put_le(b, 34, 2, 4);
    b[54 + 1024 + 1] = 1;
    return b;
}

// 8,192 x 8,192 RGBA pixels, every one transparent black, compressed at zlib's level 9.
const Bytes& png_bomb() {
    static const Bytes png = png_file_of(
        {ihdr_chunk(8192, 8192, 8, 6), {"IDAT", zero_rows_zlib(8192 * 4, 8192)}, {"IEND", {}}});
    return png;
}

const std::string bmp_reason =
    "16,384 x 16,384 at 256 colours is more than this format's encoder takes: at most 3,852 "
    "pixels wide at 256 colours; try a smaller picture";
const std::string png_reason =
    "8,192 x 8,192 is more than this format's encoder takes: at most 7,704 pixels wide, even "
    "at 16 colours; try a smaller picture";

std::string json_value(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\": ");
    if (at == std::string::npos) return "<missing " + key + ">";
    const std::size_t start = at + key.size() + 4;
    if (json[start] != '"') return json.substr(start, json.find_first_of(",}", start) - start);
    return json.substr(start + 1, json.find('"', start + 1) - start - 1);
}

TEST(Bombs, AreRefusedFromTheirHeadersInLittleMemory) {
    ScratchDir dir;
    write_file(dir.file("rle8.bmp"), rle8_bomb());
    write_file(dir.file("rgba.png"), png_bomb());
    ASSERT_EQ(read_file(dir.file("rle8.bmp")).size(), 1080u);
    const ToolOptions small = ToolOptions().in(dir.path()).rlimit(RLIMIT_AS, 200 * mib);
    const struct {
        const char* file;
        std::vector<std::string> options;
        std::string reason;
        const char* info_key;  // where info --json gives the reason
    } cases[] = {
        {"rle8.bmp", {}, bmp_reason, "tool_reason"},
        {"rle8.bmp",
         {"--depth", "4"},
         "16,384 x 16,384 at 16 colours is more than this format's encoder takes: at most 7,704 "
         "pixels wide at 16 colours; try a smaller picture",
         nullptr},
        {"rgba.png", {}, png_reason, "reason"},
        // Reduced, the picture could have 16 colours at most: the most permissive limit.
        {"rgba.png", {"--colours", "256"}, png_reason, nullptr},
        {"rgba.png",
         {"--depth", "8"},
         "8,192 x 8,192 at 256 colours is more than this format's encoder takes: at most 3,852 "
         "pixels wide at 256 colours; try a smaller picture",
         nullptr},
    };
    for (const auto& c : cases) {
        // A tool made without colour reduction refuses --colours before it reads anything.
        if (!tool_has_imagequant && !c.options.empty() && c.options[0] == "--colours") continue;
        SCOPED_TRACE(std::string(c.file) + (c.options.empty() ? "" : " " + c.options[0]));
        std::vector<std::string> args{"tomag", "-o", "out.mag"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(c.file);
        const ToolResult r = run_korumi(args, small);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "korumi: " + std::string(c.file) + ": " + c.reason + "\n");
        if (!c.info_key) continue;
        const ToolResult info = run_korumi({"info", "--json", c.file}, small);
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(json_value(info.out, "convertible"), "false");
        EXPECT_EQ(json_value(info.out, c.info_key), c.reason);
        if (std::string(c.file) != "rgba.png") continue;
        // Its colours would need its pixels.
        EXPECT_EQ(json_value(info.out, "colours"), "null");
        const ToolResult text = run_korumi({"info", c.file}, small);
        EXPECT_NE(text.out.find("\n  colours      not counted: its pixels are not decoded\n"
                                "  convertible  no: " +
                                c.reason + "\n"),
                  std::string::npos)
            << text.out;
    }
    EXPECT_EQ(tree_files(dir.path().string()), (std::set<std::string>{"rgba.png", "rle8.bmp"}));

    // Eight copies of each, eight at a time.
    std::filesystem::create_directories(dir.path() / "many");
    std::filesystem::create_directories(dir.path() / "out");
    for (int n = 0; n < 8; ++n) {
        for (const char* name : {"rle8.bmp", "rgba.png"})
            std::filesystem::copy_file(dir.file(name),
                                       dir.file("many/" + std::to_string(n) + name));
    }
    const ToolResult batch = run_korumi({"tomag", "-j", "8", "-r", "-d", "out", "many"},
                                        ToolOptions().in(dir.path()).rlimit(RLIMIT_AS, 1024 * mib));
    EXPECT_EQ(batch.status, 1);
    EXPECT_TRUE(batch.err.ends_with("korumi: 0 converted, 0 skipped, 16 failed\n")) << batch.err;
    EXPECT_LT(batch.max_rss_kib, 100 * 1024);
    EXPECT_TRUE(tree_files(dir.file("out")).empty());
}

// A PNG file whose IDAT holds no zlib stream: decoding it fails. One past the limits is
// refused for its size instead, so its pixels were never decoded; one within them reaches
// the decoder, whose refusal it then gets.
TEST(Bombs, PngLimitsAreAskedBeforeThePixelsAreDecoded) {
    const auto broken = [](std::uint32_t width, std::uint8_t type) {
        std::vector<RawChunk> chunks{ihdr_chunk(width, 1, 8, type)};
        if (type == 3) chunks.push_back({"PLTE", {1, 2, 3, 4, 5, 6}});
        chunks.push_back({"IDAT", {'n', 'o', ' ', 'z', 'l', 'i', 'b'}});
        chunks.push_back({"IEND", {}});
        return png_file_of(chunks);
    };
    const std::string wide =
        "8,000 x 1 is more than this format's encoder takes: at most 7,704 pixels wide, even at "
        "16 colours; try a smaller picture";
    const struct {
        const char* name;
        Bytes png;
        unsigned depth;      // --depth, or 0
        unsigned colours;    // --colours, or 0
        std::string reason;  // empty: the decoder's
        bool colours_known;  // by info, without the pixels
    } cases[] = {
        {"RGBA, 8,000 wide", broken(8000, 6), 0, 0, wide, false},
        {"palette, 8,000 wide", broken(8000, 3), 0, 0, wide, true},
        {"RGB, 4,000 wide, --depth 8", broken(4000, 2), 8, 0,
         "4,000 x 1 at 256 colours is more than this format's encoder takes: at most 3,852 pixels "
         "wide at 256 colours; try 16 colours or a smaller picture",
         false},
        {"RGB, 4,000 wide, --colours 256", broken(4000, 2), 0, 256, "", false},
        {"palette, 4,000 wide", broken(4000, 3), 0, 0, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        picture::InputOptions options;
        options.depth = c.depth;
        options.colours = c.colours;
        const picture::PictureInput input =
            picture::picture_from_png(c.png.data(), c.png.size(), options);
        EXPECT_EQ(input.kind, picture::PictureInput::Kind::failed);
        if (c.reason.empty()) {
            EXPECT_TRUE(input.error.starts_with("not a readable PNG file")) << input.error;
            continue;
        }
        EXPECT_EQ(input.error, c.reason);
        if (c.depth != 0) continue;
        picture::PngFacts facts;
        EXPECT_EQ(picture::read_png_facts(c.png.data(), c.png.size(), facts), "");
        EXPECT_FALSE(facts.convertible);
        EXPECT_EQ(facts.reason, c.reason);
        EXPECT_EQ(facts.width, 8000u);
        EXPECT_EQ(facts.colours_known, c.colours_known);
        EXPECT_EQ(facts.colours, c.colours_known ? 2u : 0u);
    }
}

}  // namespace
}  // namespace korumi::test
