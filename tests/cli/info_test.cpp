// korumi info on the fixtures and on a generated MAG, as text and as JSON.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

const ToolOptions utf8 = ToolOptions().with("LC_ALL=C.UTF-8");

TEST(Info, DescribesTheBmpFixtures) {
    const ToolResult r =
        run_korumi({"info", data_file("rose_70x46_8bit.bmp"), data_file("rose_70x46_24bit.bmp"),
                    data_file("rose_70x46_rle8.bmp")},
                   utf8);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, data_file("rose_70x46_8bit.bmp") +
                         ": BMP\n  width        70\n  height       46\n  bit depth    8\n"
                         "  compression  none\n  palette      256 colours\n  convertible  yes\n" +
                         data_file("rose_70x46_24bit.bmp") +
                         ": BMP\n  width        70\n  height       46\n  bit depth    24\n"
                         "  compression  none\n  palette      0 colours\n"
                         "  convertible  no: only 16- and 256-colour BMP files are supported\n" +
                         data_file("rose_70x46_rle8.bmp") +
                         ": BMP\n  width        70\n  height       46\n  bit depth    8\n"
                         "  compression  RLE8\n  palette      256 colours\n"
                         "  convertible  no: compressed BMP files are not supported\n");
}

// The value of "key" in the JSON text after `from`: a number, true/false, or a string
// (returned without its quotes; the test strings hold no escapes).
std::string json_value(const std::string& json, const std::string& key, std::size_t from = 0) {
    const std::size_t at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos) return "<missing " + key + ">";
    std::size_t start = at + key.size() + 4;
    if (json[start] == '"') {
        const std::size_t end = json.find('"', start + 1);
        return json.substr(start + 1, end - start - 1);
    }
    const std::size_t end = json.find_first_of(",}", start);
    return json.substr(start, end - start);
}

struct GeneratedMag {
    ScratchDir dir;
    Bytes mag;
    MagHeader header;
    std::size_t bmp_size = 0;
    std::string path;

    GeneratedMag() {
        const std::string memo = "\x83\x65\x83\x58\x83\x67 1";  // テスト 1 in CP932
        mag = api_mag(small_bmp(37, 5, 4, 3), build_header_text({"PC98", "TARO", memo}));
        path = dir.file("gen.mag");
        write_file(path, mag);
        const auto end = std::find(mag.begin() + 30, mag.end(), comment_end);
        header = MagHeader::from_bytes(&*(end + 1));
        bmp_size = api_bmp(mag).size();
    }
};

TEST(Info, DescribesAGeneratedMag) {
    const GeneratedMag g;
    const ToolResult r = run_korumi({"info", g.path}, utf8);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    char sizes[200];
    std::snprintf(sizes, sizeof sizes,
                  "  sections     header 32, palette 48, flag A %u, flag B %u, pixels %u bytes\n"
                  "  size         %zu bytes, %.1f%% of the %zu-byte BMP it decodes to\n",
                  g.header.flag_b_offset - g.header.flag_a_offset, g.header.flag_b_size,
                  g.header.pixel_size, g.mag.size(), 100.0 * g.mag.size() / g.bmp_size, g.bmp_size);
    EXPECT_EQ(r.out, g.path +
                         ": MAG\n  width        37\n  height       5\n  colours      16\n"
                         "  machine      PC98\n  user         TARO\n"
                         "  comment      \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1\n" +
                         sizes);
    // A locale that cannot show the comment gets '?' for each character it cannot show.
    const ToolResult c = run_korumi({"info", g.path}, ToolOptions().with("LC_ALL=C"));
    EXPECT_NE(c.out.find("  comment      ??? 1\n"), std::string::npos) << c.out;
}

TEST(Info, JsonForScripts) {
    const GeneratedMag g;
    const ToolResult r = run_korumi(
        {"info", "--json", g.path, data_file("wizard_61x77_4bit.bmp"), g.dir.file("none.mag")},
        ToolOptions().with("LC_ALL=C"));  // JSON is UTF-8 whatever the locale
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korumi: " + g.dir.file("none.mag") + ": cannot open the source file\n");
    ASSERT_TRUE(r.out.starts_with("[\n {")) << r.out;
    ASSERT_TRUE(r.out.ends_with("}\n]\n")) << r.out;

    const std::size_t bmp_at = r.out.find("wizard_61x77_4bit.bmp");
    const std::size_t none_at = r.out.find("none.mag");
    ASSERT_LT(bmp_at, none_at);
    const std::string mag = r.out.substr(0, bmp_at);
    EXPECT_EQ(json_value(mag, "type"), "mag");
    EXPECT_EQ(json_value(mag, "width"), "37");
    EXPECT_EQ(json_value(mag, "height"), "5");
    EXPECT_EQ(json_value(mag, "colours"), "16");
    EXPECT_EQ(json_value(mag, "machine"), "PC98");
    EXPECT_EQ(json_value(mag, "user"), "TARO");
    EXPECT_EQ(json_value(mag, "comment"), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1");
    EXPECT_EQ(json_value(mag, "palette"), "48");
    EXPECT_EQ(json_value(mag, "flag_b"), std::to_string(g.header.flag_b_size));
    EXPECT_EQ(json_value(mag, "pixels"), std::to_string(g.header.pixel_size));
    EXPECT_EQ(json_value(mag, "file_size"), std::to_string(g.mag.size()));
    EXPECT_EQ(json_value(mag, "bmp_size"), std::to_string(g.bmp_size));
    EXPECT_NEAR(std::stod(json_value(mag, "ratio")), double(g.mag.size()) / g.bmp_size, 1e-4);

    const std::string bmp = r.out.substr(bmp_at, none_at - bmp_at);
    EXPECT_EQ(json_value(bmp, "type"), "bmp");
    EXPECT_EQ(json_value(bmp, "width"), "61");
    EXPECT_EQ(json_value(bmp, "height"), "77");
    EXPECT_EQ(json_value(bmp, "bit_depth"), "4");
    EXPECT_EQ(json_value(bmp, "compression"), "none");
    EXPECT_EQ(json_value(bmp, "palette"), "16");
    EXPECT_EQ(json_value(bmp, "convertible"), "true");
    EXPECT_EQ(json_value(r.out, "error", none_at), "cannot open the source file");
}

TEST(Info, NamesFilesItCannotDescribe) {
    ScratchDir dir;
    write_file(dir.file("text.txt"), as_bytes("hello, this is no picture"));
    write_file(dir.file("short.mag"), as_bytes("MAKI02  PC98 user name           \x1A"
                                               "abc"));
    const ToolResult r = run_korumi({"info", dir.file("text.txt"), dir.file("short.mag")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korumi: " + dir.file("text.txt") +
                         ": neither a BMP nor a MAG file\nkorumi: " + dir.file("short.mag") +
                         ": truncated MAG header\n");
}

}  // namespace
}  // namespace korumi::test
