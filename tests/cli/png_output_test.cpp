// korumi topng: MAG files to indexed PNG files, read back by Qt's own PNG reader.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "png_maker.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

// Naming the format keeps Qt from guessing it. Data that cannot be read gives a null image, which
// callers have to check for.
QImage load(const Bytes& bytes, const char* format) {
    QImage image;
    image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), format);
    return image;
}

// A failed decode is recorded but does not stop the test, and the picture is returned in whatever
// state it was left.
korumi::Picture decoded(const Bytes& mag) {
    korumi::Picture picture;
    const Result r = decode_mag(InputSource::memory(mag.data(), mag.size()), picture);
    EXPECT_TRUE(r.ok()) << r.message();
    return picture;
}

// Returns the first match. The pointer leads into `chunks`, so it may be used only while that
// vector lives.
const PngChunk* find_chunk(const std::vector<PngChunk>& chunks, const char* type) {
    for (const PngChunk& c : chunks)
        if (c.type == type) return &c;
    return nullptr;
}

// BMP -> MAG (tomag) -> PNG (topng): the PNG holds the BMP's indices and the MAG's palette.
TEST(PngOutput, RoundTripKeepsIndicesAndPalette) {
    struct Case {
        int width, height;
        unsigned bits;
        int seed;
    };
    // Odd widths at 4 bits leave the last byte of a row half used: 23 pixels are 92 bits, or 11
    // and a half bytes. 1x1 is the smallest picture possible.
    for (const Case c :
         {Case{23, 9, 4, 1}, Case{40, 12, 8, 2}, Case{1, 1, 4, 3}, Case{7, 5, 8, 4}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.bits));
        ScratchDir dir;
        const Bytes bmp = small_bmp(c.width, c.height, c.bits, c.seed);
        write_file(dir.file("a.bmp"), bmp);
        // Without -o the output lands beside the input under a new extension, which the next steps
        // rely on.
        ASSERT_EQ(run_korumi({"tomag", dir.file("a.bmp")}).status, 0);
        const ToolResult r = run_korumi({"topng", dir.file("a.mag")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const Bytes png = read_file(dir.file("a.png"));
        // The BMP is read by Qt as well, so the expected indices do not come from korumi's own
        // reader.
        const QImage source = load(bmp, "BMP");
        const QImage image = load(png, "PNG");
        ASSERT_FALSE(image.isNull());
        // Has to hold before pixelIndex is used, which needs an image with a colour table.
        ASSERT_EQ(image.format(), QImage::Format_Indexed8);
        ASSERT_EQ(image.width(), c.width);
        ASSERT_EQ(image.height(), c.height);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(image.pixelIndex(x, y), source.pixelIndex(x, y)) << x << "," << y;
        // Colours are compared with the decoded MAG and not with the BMP, so a change of colour in
        // the first conversion does not count against the second.
        const korumi::Picture mag = decoded(read_file(dir.file("a.mag")));
        const QList<QRgb> table = image.colorTable();
        // The table has its full size for the depth, however few colours the picture uses.
        ASSERT_EQ(table.size(), c.bits == 4 ? 16 : 256);
        for (int i = 0; i < table.size(); ++i) {
            const auto& level = mag.palette[static_cast<std::size_t>(i)];
            EXPECT_EQ(table[i], qRgb(level[0], level[1], level[2])) << "entry " << i;
        }
        const std::vector<PngChunk> chunks = png_chunks(png);
        ASSERT_FALSE(chunks.empty());
        // Width and height fill bytes 0 to 7 of the IHDR, so the depth is byte 8 and the colour
        // type byte 9.
        EXPECT_EQ(chunks[0].data.at(8), c.bits);  // the IHDR's bit depth
        EXPECT_EQ(chunks[0].data.at(9), 3);       // palette colour
        EXPECT_EQ(find_chunk(chunks, "tRNS"), nullptr);
        EXPECT_EQ(find_chunk(chunks, "pHYs"), nullptr);
    }
}

// A 200-line MAG file: as stored with a pHYs of 1:2, or with --aspect every line twice.
TEST(PngOutput, TwoHundredLinesAsStoredOrDoubled) {
    ScratchDir dir;
    korumi::Picture picture;
    picture.width = 16;
    picture.height = 6;
    picture.bits = 4;
    picture.colours = 16;
    picture.stride = 16;
    picture.two_hundred_lines = true;
    // Each entry differs from the others in red and in blue, from (0, 0, 255) to (240, 0, 240).
    for (unsigned i = 0; i < 16; ++i)
        picture.palette[i] = {static_cast<std::uint8_t>(i * 16), 0,
                              static_cast<std::uint8_t>(255 - i)};
    // A step of 3 runs through all 16 indices in each line, and the 5 per line shifts the start
    // (0, 5, 10, 15, 4, 9), so no two lines are alike and a misplaced one shows.
    for (std::uint32_t y = 0; y < 6; ++y)
        for (std::uint32_t x = 0; x < 16; ++x)
            picture.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5) % 16));
    std::vector<std::uint8_t> mag;
    OutputSink sink = OutputSink::memory(mag);
    // The header text must equal what tomag writes by default, or the byte comparison with
    // back.mag further down would fail.
    ASSERT_TRUE(encode_mag(picture, build_header_text({"", "KAPRONE", ""}), sink).ok());
    write_file(dir.file("tall.mag"), mag);

    ASSERT_EQ(run_korumi({"topng", "-o", dir.file("stored.png"), dir.file("tall.mag")}).status, 0);
    const Bytes stored = read_file(dir.file("stored.png"));
    const std::vector<PngChunk> chunks = png_chunks(stored);
    const PngChunk* phys = find_chunk(chunks, "pHYs");
    ASSERT_NE(phys, nullptr);
    // Two big-endian numbers and a unit: 2 pixels across take the length of 1 down, with the unit
    // unknown, so only the ratio counts.
    EXPECT_EQ(phys->data, (Bytes{0, 0, 0, 2, 0, 0, 0, 1, 0}));
    EXPECT_EQ(load(stored, "PNG").height(), 6);
    // ... which tomag reads back as a 200-line picture: the same MAG file.
    ASSERT_EQ(run_korumi({"tomag", "-o", dir.file("back.mag"), dir.file("stored.png")}).status, 0);
    // Equal bytes show that the 200-line mark, the palette and the pixels all survive the way
    // through PNG.
    EXPECT_EQ(read_file(dir.file("back.mag")), mag);

    const ToolResult r =
        run_korumi({"topng", "--aspect", "-o", dir.file("doubled.png"), dir.file("tall.mag")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes doubled = read_file(dir.file("doubled.png"));
    // Doubled lines already give the right shape, so a ratio on top would stretch the picture
    // twice. The temporary chunk list is fine here because the pointer is only compared with null.
    EXPECT_EQ(find_chunk(png_chunks(doubled), "pHYs"), nullptr);
    const QImage image = load(doubled, "PNG");
    ASSERT_EQ(image.width(), 16);
    ASSERT_EQ(image.height(), 12);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(image.pixelIndex(x, y),
                      picture.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y / 2)));

    // A file of 400 lines is the same with or without --aspect.
    ScratchDir plain;
    write_file(plain.file("a.bmp"), small_bmp(9, 4, 4, 5));
    ASSERT_EQ(run_korumi({"tomag", plain.file("a.bmp")}).status, 0);
    ASSERT_EQ(run_korumi({"topng", "-o", plain.file("1.png"), plain.file("a.mag")}).status, 0);
    ASSERT_EQ(
        run_korumi({"topng", "--aspect", "-o", plain.file("2.png"), plain.file("a.mag")}).status,
        0);
    EXPECT_EQ(read_file(plain.file("1.png")), read_file(plain.file("2.png")));
}

// The habits of the other conversions: -r collects .mag files, -n skips, standard
// input and output, a summary line, and a failure that leaves nothing behind.
TEST(PngOutput, BatchesStreamsAndFailures) {
    ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "in/sub");
    std::filesystem::create_directories(dir.path() / "out");
    for (const char* name : {"in/a.bmp", "in/sub/b.bmp"})
        write_file(dir.file(name), small_bmp(12, 5, 8, 7));
    ASSERT_EQ(run_korumi({"tomag", "-q", "-r", dir.file("in")}).status, 0);
    // The upper-case extension checks that -r matches names without regard to case.
    write_file(dir.file("in/sub/c.MAG"), read_file(dir.file("in/sub/b.mag")));
    const ToolResult batch =
        run_korumi({"topng", "-r", "-j", "2", "-d", dir.file("out"), dir.file("in")});
    // Three files are counted although the BMPs still lie in the same tree: -r passes over them
    // without calling them skipped. The folders below "in" reappear below "out".
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, "korumi: 3 converted, 0 skipped, 0 failed\n");
    EXPECT_EQ(tree_files(dir.file("out")),
              (std::set<std::string>{"a.png", "sub/b.png", "sub/c.png"}));
    const ToolResult again =
        run_korumi({"topng", "-n", "-r", "-d", dir.file("out"), dir.file("in")});
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err, "korumi: 0 converted, 3 skipped, 0 failed\n");
    // With neither -f nor -n, an existing output is a failure with status 1, where -n above ended
    // with 0.
    const ToolResult refused =
        run_korumi({"topng", "-o", dir.file("out/a.png"), dir.file("in/a.mag")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("exists; -f replaces it, -n skips it"), std::string::npos);

    const ToolResult streamed = run_korumi(
        {"topng", "-", "-o", "-"}, ToolOptions().feed(as_string(read_file(dir.file("in/a.mag")))));
    ASSERT_EQ(streamed.status, 0) << streamed.err;
    // Going through the standard streams must give the same bytes as going through files.
    EXPECT_EQ(as_bytes(streamed.out), read_file(dir.file("out/a.png")));

    ScratchDir bad;
    // Two kinds of bad input: a MAG signature with no usable picture after it, and a BMP under a
    // .mag name. Both are counted, so the first failure does not stop the batch.
    write_file(bad.file("x.mag"), as_bytes("MAKI02  but nothing more"));
    write_file(bad.file("y.mag"), small_bmp(4, 4, 4, 1));
    const ToolResult failed = run_korumi({"topng", bad.file("x.mag"), bad.file("y.mag")});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find(bad.file("y.mag") + ": not a MAG file"), std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("0 converted, 0 skipped, 2 failed"), std::string::npos);
    // Only the inputs remain, so no partial PNG or temporary file was left in the folder.
    EXPECT_EQ(tree_files(bad.path().string()), (std::set<std::string>{"x.mag", "y.mag"}));
    const ToolResult wrong_input = run_korumi({"topng", "-", "-o", "-"}, ToolOptions().feed("BM"));
    EXPECT_EQ(wrong_input.status, 1);
    EXPECT_EQ(wrong_input.err, "korumi: standard input: not a MAG file\n");
    // An option that the command does not take gives status 2, unlike the 1 of a failed
    // conversion. The test makes neither of the named files, since the command line is to be
    // refused first.
    EXPECT_EQ(run_korumi({"topng", "--depth", "8", "x.mag"}).status, 2);
    EXPECT_EQ(run_korumi({"tomag", "--aspect", "x.bmp"}).status, 2);
}

}  // namespace
}  // namespace korumi::test
