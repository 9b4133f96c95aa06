// korumi info on the fixtures and on a generated MAG, as text and as JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_info.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

// Runs the built tool's info command as a separate process and compares its exit status, standard
// output and standard error with exact expected text. Inputs are fixture BMPs, MAG files built
// through the library in a scratch directory, and copies of such files with patched or cut bytes.
// Text reports are matched literally. JSON ones are read with a small substring search, or handed
// to Python where validity itself is in question. The helper structs build their file in the
// constructor, so a test can run the tool on it at once and compute expected sizes from the same
// bytes.
const ToolOptions utf8 = ToolOptions().with("LC_ALL=C.UTF-8");

// Declared ahead of its definition because an earlier test calls it. The default for `from` stands
// only here, since C++ does not allow the definition in the same scope to repeat it.
std::string json_value(const std::string& json, const std::string& key, std::size_t from = 0);

const std::string levels =
    "  levels       each non-zero level gets its low four bits set in the MAG file, so it\n"
    "               comes back up to 15 higher (--exact-levels keeps them as they are)\n";

TEST(Info, DescribesTheBmpFixtures) {
    const ToolResult r =
        run_korumi({"info", data_file("rose_70x46_8bit.bmp"), data_file("rose_70x46_24bit.bmp"),
                    data_file("rose_70x46_rle8.bmp")},
                   utf8);
    // Two of the three files are reported as not convertible, yet the status is 0 and standard
    // error is empty: for a BMP that can be described, the verdict is part of the report and no
    // failure.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The levels note follows the 8-bit and the RLE8 file but not the 24-bit one, which tomag
    // refuses without --colours, so there are no levels to explain.
    EXPECT_EQ(r.out, data_file("rose_70x46_8bit.bmp") +
                         ": BMP\n  width        70\n  height       46\n  bit depth    8\n"
                         "  compression  none\n  palette      256 colours\n  convertible  yes\n" +
                         levels + data_file("rose_70x46_24bit.bmp") +
                         ": BMP\n  width        70\n  height       46\n  bit depth    24\n"
                         "  compression  none\n  palette      0 colours\n"
                         "  convertible  no: only 16- and 256-colour BMP files are supported\n"
                         "  korumi tomag refuses it: has 3019 colours; MAG holds at most 256 "
                         "(--colours 16 or --colours 256 reduces them)\n" +
                         data_file("rose_70x46_rle8.bmp") +
                         ": BMP\n  width        70\n  height       46\n  bit depth    8\n"
                         "  compression  RLE8\n  palette      256 colours\n"
                         "  convertible  no: compressed BMP files are not supported\n"
                         "  korumi tomag reads it: to 256 colours\n" +
                         levels);
}

// The library's file encoder refuses these, the tool's own BMP reader takes some: info
// tells both, and only where the tool really converts.
TEST(Info, TellsWhichBmpsTheToolReadsBeyondTheLibrary) {
    const struct {
        const char* file;
        const char* tool;  // "tool_converts_to", or "" when absent
    } cases[] = {
        {"rose_70x46_rle8.bmp", "256"},
        {"logo_64x48_1bit.bmp", "16"},
        {"rose_70x46_24bit.bmp", ""},  // thousands of colours: only with --colours
        {"rose_70x46_8bit.bmp", ""},   // the library takes it itself
    };
    for (const auto& c : cases) {
        const ToolResult r = run_korumi({"info", "--json", data_file(c.file)});
        EXPECT_EQ(r.status, 0) << c.file << ": " << r.err;
        // An absent key comes back as a "<missing ...>" marker and not as an empty string, so the
        // last two cases can prove that the field is left out altogether.
        const std::string got = json_value(r.out, "tool_converts_to");
        EXPECT_EQ(got, *c.tool ? std::string(c.tool) : "<missing tool_converts_to>") << c.file;
    }
}

// The value of "key" in the JSON text after `from`: a number, true/false, or a string
// (returned without its quotes; the test strings hold no escapes).
std::string json_value(const std::string& json, const std::string& key, std::size_t from) {
    const std::size_t at = json.find("\"" + key + "\": ", from);
    if (at == std::string::npos) return "<missing " + key + ">";
    // Skips the opening quote, the key, the closing quote, the colon and the space, which is the
    // key's length plus 4. For "width": 37 the value starts 9 characters after the match.
    std::size_t start = at + key.size() + 4;
    if (json[start] == '"') {
        const std::size_t end = json.find('"', start + 1);
        return json.substr(start + 1, end - start - 1);
    }
    // A bare value ends at the next comma or closing brace, so this form suits numbers and
    // booleans but not arrays or nested objects.
    const std::size_t end = json.find_first_of(",}", start);
    return json.substr(start, end - start);
}

// A small 16-colour MAG of 37 x 5 pixels with known texts, written to a scratch directory. The raw
// bytes, the parsed header and the size of the decoded BMP are kept beside it, so that expected
// figures are computed from the file and not written into the tests.
struct GeneratedMag {
    ScratchDir dir;
    Bytes mag;
    MagHeader header;
    std::size_t bmp_size = 0;
    std::string path;

    GeneratedMag() {
        // Three two-byte characters, a space and a digit. The space also ends the last hex escape,
        // which would otherwise take in a following hex digit.
        const std::string memo = "\x83\x65\x83\x58\x83\x67 1";  // テスト 1 in CP932
        mag = api_mag(small_bmp(37, 5, 4, 3), build_header_text({"PC98", "TARO", memo}));
        path = dir.file("gen.mag");
        write_file(path, mag);
        // The comment starts at byte 30 and has no fixed length, so the header can be found only
        // by searching for the byte that ends the comment. The binary header begins right after
        // that byte, and the parse below relies on the terminator being present.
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
    // Flag A's size is the distance between the two offsets, as flag B begins where flag A ends.
    // The palette's 48 bytes are 16 colours of 3 bytes. Multiplying by 100.0 first makes the
    // percentage a floating-point calculation; with integers it would lose its decimal.
    std::snprintf(sizes, sizeof sizes,
                  "  sections     header 32, palette 48, flag A %u, flag B %u, pixels %u bytes\n"
                  "  size         %zu bytes, %.1f%% of the %zu-byte BMP it decodes to\n",
                  g.header.flag_b_offset - g.header.flag_a_offset, g.header.flag_b_size,
                  g.header.pixel_size, g.mag.size(), 100.0 * g.mag.size() / g.bmp_size, g.bmp_size);
    // The comment is stored as CP932 and expected here as UTF-8, so this also checks the
    // conversion of the text.
    EXPECT_EQ(r.out, g.path +
                         ": MAG\n  width        37\n  height       5\n  colours      16\n"
                         "  screen mode  none\n"
                         "  machine      PC98\n  user         TARO\n"
                         "  comment      \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 1\n" +
                         sizes);
    // A locale that cannot show the comment gets '?' for each character it cannot show.
    const ToolResult c = run_korumi({"info", g.path}, ToolOptions().with("LC_ALL=C"));
    // There is one question mark for each of the three characters, not for each of their six
    // stored bytes; the ASCII part stays readable.
    EXPECT_NE(c.out.find("  comment      ??? 1\n"), std::string::npos) << c.out;
}

TEST(Info, JsonForScripts) {
    const GeneratedMag g;
    // The last of the three files does not exist. The tool must still describe the other two,
    // close the array properly, and report the failure both on standard error and as an entry of
    // its own.
    const ToolResult r = run_korumi(
        {"info", "--json", g.path, data_file("wizard_61x77_4bit.bmp"), g.dir.file("none.mag")},
        ToolOptions().with("LC_ALL=C"));  // JSON is UTF-8 whatever the locale
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "korumi: " + g.dir.file("none.mag") +
                         ": cannot open the source file: No such file or directory\n");
    ASSERT_TRUE(r.out.starts_with("[\n {")) << r.out;
    ASSERT_TRUE(r.out.ends_with("}\n]\n")) << r.out;

    // json_value returns the first match, so the output is cut into pieces at the file names to
    // keep a key of one file from being found in another's entry. This works because the fields
    // looked up come after the name within their object.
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
    // The JSON ratio is a fraction where the text report shows a percentage. It is compared with a
    // tolerance because its decimal text need not hold every digit of the quotient.
    EXPECT_NEAR(std::stod(json_value(mag, "ratio")), double(g.mag.size()) / g.bmp_size, 1e-4);

    const std::string bmp = r.out.substr(bmp_at, none_at - bmp_at);
    EXPECT_EQ(json_value(bmp, "type"), "bmp");
    EXPECT_EQ(json_value(bmp, "width"), "61");
    EXPECT_EQ(json_value(bmp, "height"), "77");
    EXPECT_EQ(json_value(bmp, "bit_depth"), "4");
    EXPECT_EQ(json_value(bmp, "compression"), "none");
    EXPECT_EQ(json_value(bmp, "palette"), "16");
    EXPECT_EQ(json_value(bmp, "convertible"), "true");
    EXPECT_EQ(json_value(r.out, "error", none_at),
              "cannot open the source file: No such file or directory");
}

// Bits 0 to 2 of screen_mode, as other programs set them, in both forms of the report.
struct ScreenModeCase {
    std::uint8_t bits;
    const char* text;  // the "screen mode" line's value
    const char* two_hundred_lines;
    const char* eight_colours;
    const char* digital_palette;
};

// Adds nothing to the base class; it exists to give the parameterised test its suite name and
// parameter type.
class InfoScreenMode : public ::testing::TestWithParam<ScreenModeCase> {};

TEST_P(InfoScreenMode, IsShownAsTextAndJson) {
    const ScreenModeCase& c = GetParam();
    GeneratedMag g;
    const auto header = std::find(g.mag.begin() + 30, g.mag.end(), comment_end) + 1;
    // Sets the bits with OR so that whatever else the byte holds is kept. The file must be written
    // again afterwards, because the constructor has already stored the unpatched bytes.
    header[3] |= c.bits;  // screen_mode
    write_file(g.path, g.mag);

    const ToolResult text = run_korumi({"info", g.path}, utf8);
    EXPECT_EQ(text.status, 0) << text.err;
    // Matching from the colours line through the newline after the mode shows that nothing is
    // appended to the mode, and that the count stays 16 even when the 8-colour bit is set.
    EXPECT_NE(text.out.find("  colours      16\n  screen mode  " + std::string(c.text) + "\n"),
              std::string::npos)
        << text.out;

    const ToolResult json = run_korumi({"info", "--json", g.path}, utf8);
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json_value(json.out, "colours"), "16");
    EXPECT_EQ(json_value(json.out, "two_hundred_lines"), c.two_hundred_lines);
    EXPECT_EQ(json_value(json.out, "eight_colours"), c.eight_colours);
    EXPECT_EQ(json_value(json.out, "digital_palette"), c.digital_palette);
}

// One case for no bits, one for each single bit, and one for all three: 0x07 is 0x01, 0x02 and
// 0x04 together, and its text lists the three descriptions in bit order, joined by commas.
INSTANTIATE_TEST_SUITE_P(
    Bits, InfoScreenMode,
    ::testing::Values(
        ScreenModeCase{0x00, "none", "false", "false", "false"},
        ScreenModeCase{0x01, "200 lines (pixels twice as tall)", "true", "false", "false"},
        ScreenModeCase{0x02, "8 colours", "false", "true", "false"},
        ScreenModeCase{0x04, "digital palette", "false", "false", "true"},
        ScreenModeCase{0x07, "200 lines (pixels twice as tall), 8 colours, digital palette", "true",
                       "true", "true"}));

// A MAG file that tobmp refuses is said to be damaged, for tobmp's reason, in both forms of
// the report and on standard error, and info exits 1; the header's claims are still shown.
// A good one is said to be whole, in the JSON.
TEST(Info, SaysAMagFileIsDamagedExactlyWhenTobmpRefusesIt) {
    ScratchDir dir;
    ASSERT_EQ(run_korumi({"tomag", data_file("logo_160x120_4bit.bmp"), "-o", dir.file("good.mag")})
                  .status,
              0);
    const Bytes good = read_file(dir.file("good.mag"));
    // Guards the cuts below: with more than 2000 bytes in the good file, keeping 1000 or 854 of
    // them is sure to lose picture data.
    ASSERT_GT(good.size(), 2000u);
    write_file(dir.file("cut.mag"), Bytes(good.begin(), good.begin() + 1000));
    // The header claims a picture its 854 bytes cannot hold.
    Bytes liar(good.begin(), good.begin() + 854);
    // An index and not an iterator, one past the comment's end byte, so that the header's fields
    // can be addressed by their offset from it.
    const std::size_t header =
        std::find(liar.begin() + 30, liar.end(), comment_end) - liar.begin() + 1;
    // Four little-endian 16-bit values: left, top, right and bottom. The right and bottom edges
    // are inclusive, so 48911 and 15280 with a zero origin mean 48912 x 15281 pixels, the size
    // expected in the table below. 48911 is stored as the bytes 0x0F, 0xBF.
    const std::uint8_t edges[] = {0, 0, 0, 0, 48911 & 0xFF, 48911 >> 8, 15280 & 0xFF, 15280 >> 8};
    std::copy(std::begin(edges), std::end(edges), liar.begin() + header + 4);
    write_file(dir.file("liar.mag"), liar);

    const struct {
        const char* file;
        const char* width;
        const char* height;
        bool damaged;
    } cases[] = {
        {"cut.mag", "160", "120", true},
        {"liar.mag", "48912", "15281", true},
        {"good.mag", "160", "120", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file(c.file);
        // tobmp runs first because its verdict and message are the reference for the three info
        // runs below. The -f is there because the cases share one output name.
        const ToolResult tobmp = run_korumi({"tobmp", path, "-o", dir.file("out.bmp"), "-f"});
        ASSERT_EQ(tobmp.status, c.damaged ? 1 : 0) << tobmp.err;
        const std::string prefix = "korumi: " + path + ": ";
        // The message is the prefix, the reason and a newline; dropping the prefix's length at the
        // front and one character at the end leaves the bare reason, which info must repeat word
        // for word.
        const std::string reason =
            c.damaged ? tobmp.err.substr(prefix.size(), tobmp.err.size() - prefix.size() - 1) : "";

        const ToolResult text = run_korumi({"info", path}, utf8);
        const ToolResult piped =
            run_korumi({"info", "-"}, ToolOptions(utf8).feed(as_string(read_file(path))));
        const ToolResult json = run_korumi({"info", "--json", path}, utf8);
        EXPECT_EQ(text.status, c.damaged ? 1 : 0);
        EXPECT_EQ(piped.status, c.damaged ? 1 : 0);
        EXPECT_EQ(json.status, c.damaged ? 1 : 0);
        // Only the two runs given a path are compared with tobmp's message. The piped run has no
        // path to name, so its standard error would differ.
        EXPECT_EQ(text.err, tobmp.err);
        EXPECT_EQ(json.err, tobmp.err);
        const std::string facts =
            std::string("  width        ") + c.width + "\n  height       " + c.height + "\n";
        const std::string said = c.damaged ? "  damaged      yes: " + reason + "\n" : "";
        // The damage line must come straight after the type line and before the size, and for the
        // good file nothing may stand between those two.
        EXPECT_TRUE(text.out.starts_with(path + ": MAG\n" + said + facts)) << text.out;
        EXPECT_TRUE(piped.out.starts_with("standard input: MAG\n" + said + facts)) << piped.out;
        EXPECT_EQ(json_value(json.out, "width"), c.width);
        EXPECT_EQ(json_value(json.out, "damaged"), c.damaged ? "true" : "false");
        EXPECT_EQ(json_value(json.out, "reason"), c.damaged ? reason : "<missing reason>");
    }
}

// A biSizeImage below stride x height counts as 0: tomag converts the rows a stride apart
// (the picture of the same file with 0 there), and info's verdict is the encoder's, so a
// file whose rows end early at that distance is refused by both.
TEST(Info, SizeImageBelowTheRowsCountsAsZero) {
    ScratchDir dir;
    Picture p = random_picture(64, 48, 8, 5, 256);
    std::filesystem::create_directory(dir.path() / "out");
    write_file(dir.file("plain.bmp"), make_bmp(p));
    // At 64 bytes a row, 48 rows need 3072 bytes. Claiming 48 bytes would leave a single byte for
    // each row if the field were taken at its word.
    p.size_image = 48;
    const Bytes claimed = make_bmp(p);
    write_file(dir.file("claimed.bmp"), claimed);
    // Drops 64 bytes, exactly one row, so the data really do end early at the true stride.
    write_file(dir.file("cut.bmp"), Bytes(claimed.begin(), claimed.end() - 64));
    const ToolResult r = run_korumi({"tomag", "-d", "out", "plain.bmp", "claimed.bmp", "cut.bmp"},
                                    ToolOptions().in(dir.path()));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "korumi: cut.bmp: the BMP file ends before its last row\n"
              "korumi: 2 converted, 0 skipped, 1 failed\n");
    // Byte-for-byte equality shows that the false size had no influence on the picture or on
    // anything else that is written.
    EXPECT_TRUE(read_file(dir.file("out/claimed.mag")) == read_file(dir.file("out/plain.mag")));
    const ToolResult info =
        run_korumi({"info", "--json", "claimed.bmp", "cut.bmp"}, ToolOptions().in(dir.path()));
    // The status is 0 although cut.bmp cannot be converted: a truncated BMP still gets a
    // description, unlike a damaged MAG, which makes info exit 1.
    EXPECT_EQ(info.status, 0) << info.err;
    // Both files share one array. Searching from the second name reaches the second entry, while
    // the lookup without an offset finds the first file's value.
    const std::size_t cut = info.out.find("cut.bmp");
    EXPECT_EQ(json_value(info.out, "convertible"), "true");
    EXPECT_EQ(json_value(info.out, "convertible", cut), "false");
    EXPECT_EQ(json_value(info.out, "reason", cut), "the BMP file ends before its last row");
}

TEST(Info, NamesFilesItCannotDescribe) {
    ScratchDir dir;
    write_file(dir.file("text.txt"), as_bytes("hello, this is no picture"));
    // The literal is split after \x1A because a, b and c are hex digits and would otherwise become
    // part of the escape. Only three bytes follow the end of the comment, where a full header
    // needs 32.
    write_file(dir.file("short.mag"), as_bytes("MAKI02  PC98 user name           \x1A"
                                               "abc"));
    const ToolResult r = run_korumi({"info", dir.file("text.txt"), dir.file("short.mag")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "korumi: " + dir.file("text.txt") +
                         ": neither a BMP, a MAG nor a PNG file\nkorumi: " + dir.file("short.mag") +
                         ": truncated MAG header\n");
}

}  // namespace
}  // namespace korumi::test

namespace korumi::test {
namespace {

// Runs python3 on `json` with `checks` (Python statements on `d`, the parsed array); true
// when the JSON parses and every assertion holds.
bool python_accepts(const std::string& json, const std::string& checks) {
    ScratchDir dir;
    write_file(dir.file("in.json"), as_bytes(json));
    write_file(dir.file("check.py"),
               as_bytes("import json, sys\nd = json.load(open(sys.argv[1], encoding='utf-8'))\n" +
                        checks + "\n"));
    const std::string command =
        "/usr/bin/python3 " + dir.file("check.py") + " " + dir.file("in.json");
    // Zero means that Python ran and exited normally. A parse error, a failed assertion or an
    // interpreter that cannot be started gives another value and so counts as not accepted.
    return std::system(command.c_str()) == 0;
}

// A MAG whose texts hold control characters, under a name that holds one and is no UTF-8.
struct HostileMag {
    ScratchDir dir;
    std::string name = "bad\xFF\x1B[2J.mag";
    std::string path = dir.file(name);
    HostileMag() {
        write_file(path, api_mag(small_bmp(9, 4, 4, 2),
                                 build_header_text({"PC\r9", "TA\aRO", "\x1B[31mred\r\tend\x7F"})));
    }
};

TEST(Info, TextShowsControlCharactersEscaped) {
    const HostileMag m;
    const ToolResult r = run_korumi({"info", m.path}, utf8);
    EXPECT_EQ(r.status, 0) << r.err;
    // The cast matters where char is signed: the name's 0xFF byte would be negative and fail the
    // comparison with 0x20, although it is no control character.
    for (const char c : r.out)
        EXPECT_TRUE(c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F))
            << "raw control byte " << int(c) << " in\n"
            << r.out;
    // In the text report the 0xFF byte passes through unchanged and only the escape character is
    // spelled out.
    EXPECT_NE(r.out.find(m.dir.file("bad\xFF\\x1b[2J.mag: MAG\n")), std::string::npos) << r.out;
    // A carriage return has a short escape, while the bell in the next check, which C++ writes as
    // \a, is shown by its hex value.
    EXPECT_NE(r.out.find("  machine      PC\\r9\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  user         TA\\x07RO\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  comment      \\x1b[31mred\\r\\tend\\x7f\n"), std::string::npos)
        << r.out;
    // Messages about files escape them too.
    const ToolResult missing = run_korumi({"info", m.dir.file("gone\r.mag")});
    EXPECT_EQ(missing.err, "korumi: " + m.dir.file("gone\\r.mag") +
                               ": cannot open the source file: No such file or directory\n");
}

TEST(Info, JsonIsValidWhateverTheNameAndTexts) {
    const HostileMag m;
    // The second name is also invalid UTF-8 and belongs to no file, so the error entry has to be
    // valid JSON as well.
    const ToolResult r = run_korumi({"info", "--json", m.path, m.dir.file("none\x80.mag")}, utf8);
    EXPECT_EQ(r.status, 1);
    // Builds the expected file_bytes: the whole path as two lower-case hex digits a byte, so "b"
    // gives 62 and the 0xFF byte gives ff. The cast keeps a negative char from being widened to
    // ffffffff, and the buffer has room for two digits and the terminator.
    std::string hex;
    for (const char c : m.path) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    // The name in "file" has U+FFFD in place of the invalid byte and so cannot lead back to the
    // file; file_bytes holds the exact name. The doubled backslashes leave the escapes for Python
    // to interpret.
    EXPECT_TRUE(python_accepts(
        r.out,
        "assert d[0]['file'].endswith('/bad\\ufffd\\x1b[2J.mag'), d[0]\n"
        "assert d[0]['file_bytes'] == '" +
            hex +
            "', d[0]\n"
            "assert d[0]['machine'] == 'PC\\r9' and d[0]['user'] == 'TA\\x07RO', d[0]\n"
            "assert d[0]['comment'] == '\\x1b[31mred\\r\\tend\\x7f', d[0]\n"
            "assert d[0]['comment_cut'] is False, d[0]\n"
            "assert d[1]['file'].endswith('/none\\ufffd.mag') and 'error' in d[1], d[1]\n"
            "assert 'file_bytes' in d[1]\n"))
        << r.out;
    // A name that is valid UTF-8 has no file_bytes.
    const ToolResult plain = run_korumi({"info", "--json", data_file("rose_70x46_8bit.bmp")});
    EXPECT_EQ(plain.out.find("file_bytes"), std::string::npos) << plain.out;
}

TEST(Info, ReadsStandardInput) {
    const GeneratedMag g;
    const ToolResult file = run_korumi({"info", g.path}, utf8);
    const ToolResult in = run_korumi({"info", "-"}, ToolOptions(utf8).feed(as_string(g.mag)));
    EXPECT_EQ(in.status, 0) << in.err;
    ASSERT_TRUE(file.out.starts_with(g.path + ": MAG\n"));
    // Apart from the name, reading from a pipe must give the very same report. The assertion above
    // ensures that cutting off the path's length removes just the path.
    EXPECT_EQ(in.out, "standard input" + file.out.substr(g.path.size()));

    // A dash may stand among ordinary files, and the entries keep the order of the arguments.
    const ToolResult json =
        run_korumi({"info", "--json", "-", data_file("rose_70x46_8bit.bmp")},
                   ToolOptions().feed(as_string(read_file(data_file("wizard_61x77_4bit.bmp")))));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(python_accepts(json.out,
                               "assert d[0]['file'] == 'standard input' and d[0]['width'] == 61\n"
                               "assert d[1]['width'] == 70\n"))
        << json.out;

    const ToolResult garbage = run_korumi({"info", "-"}, ToolOptions().feed("GIF89a..."));
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.err, "korumi: standard input: neither a BMP, a MAG nor a PNG file\n");
    const ToolResult twice = run_korumi({"info", "-", "-"});
    // Status 2 sets a wrong command line apart from status 1, which an unreadable or unrecognised
    // input gives.
    EXPECT_EQ(twice.status, 2);
    EXPECT_TRUE(twice.err.starts_with("korumi: standard input can be read only once\n"))
        << twice.err;
}

// The library keeps the first 4096 bytes of a comment; info says how much it left out.
TEST(Info, SaysHowMuchOfALongCommentItLeavesOut) {
    ScratchDir dir;
    // The repeated piece is 24 characters long, so the loop stops at 100008. It holds no quote or
    // backslash, which lets the text be pasted into a Python string literal further down.
    std::string memo;
    while (memo.size() < 100000) memo += "0123456789 long comment ";
    const Bytes mag = api_mag(small_bmp(9, 4, 4, 5), build_header_text({"PC98", "TARO", memo}));
    write_file(dir.file("long.mag"), mag);
    const auto end = std::find(mag.begin() + 30, mag.end(), comment_end);
    const std::string comment(mag.begin() + 30, end);
    ASSERT_GT(comment.size(), 100000u);
    // Cuts first and trims the blanks afterwards. The blanks therefore still count towards the
    // bytes kept, and the number left out is the full size less comment_keep, not less the length
    // shown: a comment of 100008 bytes would have 95912 more.
    std::string kept = comment.substr(0, comment_keep);
    kept = kept.substr(kept.find_first_not_of(' '));
    kept = kept.substr(0, kept.find_last_not_of(' ') + 1);

    const ToolResult text = run_korumi({"info", dir.file("long.mag")}, utf8);
    EXPECT_EQ(text.status, 0) << text.err;
    const std::string line = "  comment      " + kept + " ... (" +
                             std::to_string(comment.size() - comment_keep) + " more bytes)\n";
    EXPECT_NE(text.out.find(line), std::string::npos) << text.out.substr(0, 400);

    const ToolResult json = run_korumi({"info", "--json", dir.file("long.mag")}, utf8);
    // The JSON has the kept text without the "more bytes" suffix; the full length and the fact
    // that it was cut are fields of their own.
    EXPECT_TRUE(python_accepts(
        json.out, "assert d[0]['comment'] == '" + kept + "'\nassert d[0]['comment_size'] == " +
                      std::to_string(comment.size()) + "\nassert d[0]['comment_cut'] is True\n"))
        << json.out.substr(0, 400);
}

}  // namespace
}  // namespace korumi::test
