// korumi thumbnail: MAG files to RGB PNG thumbnails, read back by Qt's own PNG reader. The
// pictures are made in memory with the exact palette levels, so every expected colour
// follows from the levels and the area each thumbnail pixel covers.
#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <filesystem>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_info.hpp"
#include "korumi/picture.hpp"
#include "png_maker.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

// A 256-colour picture whose index at (x, y) is `index(x, y)`, with the levels given.
template <typename IndexOf>
korumi::Picture picture_of(std::uint32_t width, std::uint32_t height, bool two_hundred_lines,
                           const std::vector<std::array<std::uint8_t, 3>>& levels, IndexOf index) {
    korumi::Picture p;
    p.width = width;
    p.height = height;
    p.bits = 8;
    p.colours = static_cast<std::uint32_t>(levels.size());
    for (std::size_t i = 0; i < levels.size(); ++i) p.palette[i] = levels[i];
    p.stride = width;
    p.pixels.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            p.pixels[std::size_t{y} * width + x] = static_cast<std::uint8_t>(index(x, y));
    p.two_hundred_lines = two_hundred_lines;
    return p;
}

Bytes mag_of(const korumi::Picture& picture) {
    Bytes mag;
    OutputSink sink = OutputSink::memory(mag);
    PictureEncodeOptions options;
    options.exact_levels = true;
    const Result r = encode_mag(picture, build_header_text({"", "X", ""}), sink, options);
    EXPECT_TRUE(r.ok()) << r.message();
    return mag;
}

// A picture of many colours, so that a wrong row or column shows.
korumi::Picture varied(std::uint32_t width, std::uint32_t height, bool two_hundred_lines) {
    std::vector<std::array<std::uint8_t, 3>> levels;
    for (unsigned i = 0; i < 256; ++i)
        levels.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                          static_cast<std::uint8_t>(i * 37)});
    return picture_of(width, height, two_hundred_lines, levels,
                      [](std::uint32_t x, std::uint32_t y) { return (x * 7 + y * 13) % 256; });
}

struct Thumbnail {
    ToolResult run;
    Bytes png;
    QImage image;
};

Thumbnail make_thumbnail(const ScratchDir& dir, const korumi::Picture& picture,
                         const std::string& size) {
    write_file(dir.file("in.mag"), mag_of(picture));
    Thumbnail t;
    t.run = run_korumi({"thumbnail", "-s", size, dir.file("in.mag"), dir.file("out.png")});
    if (fs::exists(dir.file("out.png"))) {
        t.png = read_file(dir.file("out.png"));
        t.image.loadFromData(t.png.data(), static_cast<int>(t.png.size()), "PNG");
    }
    return t;
}

double linear_of(double level) {
    const double v = level / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

int level_of(double linear) {
    const double v =
        linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<int>(std::lround(v * 255.0));
}

// The thumbnail's size: the larger side is the size asked for, the aspect kept (200-line
// pictures count twice their height); pictures within the size are never enlarged, but a
// 200-line picture keeps its doubled height. The file is RGB at 8 bits a sample.
TEST(Thumbnail, SizeKeepsTheAspectAndNeverEnlarges) {
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool two_hundred_lines;
        const char* size;
        int want_width, want_height;
    };
    const Case cases[] = {
        {"larger, landscape", 640, 400, false, "128", 128, 80},
        {"larger, portrait", 61, 77, false, "50", 40, 50},
        {"exactly the size", 128, 96, false, "128", 128, 96},
        {"smaller: kept", 40, 30, false, "128", 40, 30},
        {"200 lines, larger", 640, 200, true, "256", 256, 160},
        {"200 lines, doubled within the size", 100, 60, true, "150", 100, 120},
        {"200 lines, doubling passes the size", 100, 100, true, "150", 75, 150},
        {"one column", 1, 300, false, "100", 1, 100},
        {"one row", 300, 1, false, "100", 100, 1},
        {"the short side rounds to 1, not 0", 1000, 2, false, "7", 7, 1},
        {"size 1", 9, 5, false, "1", 1, 1},
        {"200 lines, one column", 3, 1000, true, "10", 1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Thumbnail t =
            make_thumbnail(dir, varied(c.width, c.height, c.two_hundred_lines), c.size);
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        EXPECT_EQ(t.run.err, "");
        ASSERT_FALSE(t.image.isNull());
        EXPECT_EQ(t.image.width(), c.want_width);
        EXPECT_EQ(t.image.height(), c.want_height);
        const std::vector<PngChunk> chunks = png_chunks(t.png);
        ASSERT_FALSE(chunks.empty());
        ASSERT_EQ(chunks[0].type, "IHDR");
        EXPECT_EQ(chunks[0].data[8], 8) << "bit depth";
        EXPECT_EQ(chunks[0].data[9], 2) << "colour type RGB";
        EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"in.mag", "out.png"}));
    }
}

// Unscaled pixels are the palette levels exactly; a 200-line picture's rows each show
// twice.
TEST(Thumbnail, UnscaledPixelsKeepTheirLevels) {
    for (const bool two_hundred_lines : {false, true}) {
        SCOPED_TRACE(two_hundred_lines ? "200 lines" : "400 lines");
        ScratchDir dir;
        const korumi::Picture picture = varied(23, 11, two_hundred_lines);
        const Thumbnail t = make_thumbnail(dir, picture, "128");
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        const int rows = two_hundred_lines ? 2 : 1;
        ASSERT_EQ(t.image.height(), 11 * rows);
        for (int y = 0; y < t.image.height(); ++y)
            for (int x = 0; x < 23; ++x) {
                const auto& level = picture.palette[picture.at(x, y / rows)];
                ASSERT_EQ(t.image.pixel(x, y), qRgb(level[0], level[1], level[2]))
                    << "at " << x << "," << y;
            }
    }
}

// Each thumbnail pixel is the average of the area it covers, in linear light: a
// black-and-white checkerboard halved is the level of half the light (not the middle
// level, which averaging the levels gives, and not black or white, which picking pixels
// gives); a pixel that covers one and a half pixels weighs them so; one colour stays itself
// at any ratio.
TEST(Thumbnail, PixelsAverageTheAreaInLinearLight) {
    const std::vector<std::array<std::uint8_t, 3>> black_white = {{0, 0, 0}, {255, 255, 255}};
    struct Case {
        const char* name;
        korumi::Picture picture;
        const char* size;
        int want_level;  // every pixel's red, green and blue
    };
    const Case cases[] = {
        {"checkerboard halved",
         picture_of(8, 8, false, black_white,
                    [](std::uint32_t x, std::uint32_t y) { return (x + y) % 2; }),
         "4", level_of(0.5)},
        {"white, black, white to two pixels",
         picture_of(3, 1, false, black_white,
                    [](std::uint32_t x, std::uint32_t) { return x != 1; }),
         "2", level_of(1.0 / 1.5)},
        {"grey lines of a 200-line picture",
         picture_of(40, 10, true, {{0, 0, 0}, {200, 200, 200}},
                    [](std::uint32_t, std::uint32_t y) { return y % 2; }),
         "10", level_of(linear_of(200) / 2)},
        {"one colour at an odd ratio",
         picture_of(37, 23, false, {{90, 140, 90}, {90, 140, 90}},
                    [](std::uint32_t x, std::uint32_t) { return x % 2; }),
         "10", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Thumbnail t = make_thumbnail(dir, c.picture, c.size);
        ASSERT_EQ(t.run.status, 0) << t.run.err;
        ASSERT_FALSE(t.image.isNull());
        const auto& first = c.picture.palette[0];
        const QRgb want = c.want_level < 0 ? qRgb(first[0], first[1], first[2])
                                           : qRgb(c.want_level, c.want_level, c.want_level);
        for (int y = 0; y < t.image.height(); ++y)
            for (int x = 0; x < t.image.width(); ++x)
                ASSERT_EQ(t.image.pixel(x, y), want) << "at " << x << "," << y;
    }
}

// A size out of range or not a number is a usage error before anything is read; a broken
// or missing input fails with its reason. Neither leaves a file behind, and an older
// thumbnail under the output's name stays as it was.
TEST(Thumbnail, RefusalsLeaveNoOutput) {
    const std::string size_error =
        "korumi: option -s needs a number from 1 to 4096\n"
        "Try 'korumi --help' for the options.\n";
    const Bytes good = mag_of(varied(20, 10, false));
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    // The same file with a header that claims 9000 x 8000 pixels (x_end and y_end, little
    // endian, 8 and 10 bytes into the header).
    Bytes huge = good;
    MagInfo info;
    ASSERT_TRUE(read_mag_info(InputSource::memory(good.data(), good.size()), info).ok());
    for (const auto& [at, value] : {std::pair{8u, 8999u}, std::pair{10u, 7999u}}) {
        huge[info.header_pos + at] = static_cast<std::uint8_t>(value & 0xFF);
        huge[info.header_pos + at + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    struct Case {
        const char* name;
        std::vector<std::string> args;  // in.mag and out.png are names in the scratch tree
        Bytes input;
        int status;
        std::string err_start;
    };
    const Case cases[] = {
        {"size 0", {"-s", "0"}, good, 2, size_error},
        {"size past the limit", {"-s", "4097"}, good, 2, size_error},
        {"negative size", {"-s", "-5"}, good, 2, size_error},
        {"size not a number", {"-s", "12px"}, good, 2, size_error},
        {"empty size", {"-s", ""}, good, 2, size_error},
        {"truncated MAG", {"-s", "64"}, truncated, 1, "korumi: in.mag: "},
        {"not a MAG",
         {"-s", "64"},
         as_bytes("MAKI01  not quite a MAG file"),
         1,
         "korumi: in.mag: "},
        {"a BMP", {"-s", "64"}, small_bmp(8, 8, 8, 1), 1, "korumi: in.mag: "},
        {"a picture too large for a thumbnail",
         {"-s", "64"},
         huge,
         1,
         "korumi: in.mag: the picture (9000 x 8000) is too large for a thumbnail (more than "
         "67108864 pixels)\n"},
    };
    for (const bool old_output : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (old_output ? ", older output" : ""));
            ScratchDir dir;
            write_file(dir.file("in.mag"), c.input);
            if (old_output) write_file(dir.file("out.png"), as_bytes("older thumbnail"));
            std::vector<std::string> args = {"thumbnail"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            args.insert(args.end(), {"in.mag", "out.png"});
            const ToolResult r = run_korumi(args, ToolOptions().in(dir.path()));
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << r.err;
            std::set<std::string> files = {"in.mag"};
            if (old_output) files.insert("out.png");
            EXPECT_EQ(tree_files(dir.path()), files);
            if (old_output) {
                EXPECT_EQ(as_string(read_file(dir.file("out.png"))), "older thumbnail");
            }
        }
    }
}

// The output of a thumbnailer is the name it is handed: an existing file there (or a link
// to one, which is replaced, not followed) is replaced without -f; what is no file is
// refused; the input itself and a missing input are refused.
TEST(Thumbnail, OutputRules) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {"old file replaced", {"thumbnail", "in.mag", "old.png"}, 0, ""},
        {"link replaced, its file kept", {"thumbnail", "in.mag", "link.png"}, 0, ""},
        {"a directory", {"thumbnail", "in.mag", "dir"}, 1, "korumi: dir: is a directory\n"},
        {"the input itself",
         {"thumbnail", "in.mag", "in.mag"},
         1,
         "korumi: in.mag: the output in.mag is the input itself\n"},
        {"missing input",
         {"thumbnail", "none.mag", "new.png"},
         1,
         "korumi: none.mag: cannot open the source file: No such file or directory\n"},
        {"one name only",
         {"thumbnail", "in.mag"},
         2,
         "korumi: thumbnail takes one MAG file and the PNG file to write\n"
         "Try 'korumi --help' for the options.\n"},
        {"an option of another command",
         {"thumbnail", "--aspect", "in.mag", "new.png"},
         2,
         "korumi: option --aspect does not apply to thumbnail\n"
         "Try 'korumi --help' for the options.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const Bytes mag = mag_of(varied(300, 200, false));
        write_file(dir.file("in.mag"), mag);
        write_file(dir.file("old.png"), as_bytes("older thumbnail"));
        write_file(dir.file("target.txt"), as_bytes("kept"));
        fs::create_symlink("target.txt", dir.path() / "link.png");
        fs::create_directory(dir.path() / "dir");
        const auto before = tree_contents(dir.path());
        const ToolResult r = run_korumi(c.args, ToolOptions().in(dir.path()));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
        auto after = tree_contents(dir.path());
        EXPECT_EQ(as_string(after["target.txt"]), "kept");
        EXPECT_EQ(as_string(after["in.mag"]), as_string(mag));
        if (c.status == 0) {
            const std::string out = c.args.back();
            EXPECT_FALSE(fs::is_symlink(dir.path() / out));
            QImage image;
            const Bytes png = after[out];
            ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
            EXPECT_EQ(image.width(), 128);
            EXPECT_EQ(image.height(), 85);
            after.erase(out);
            auto rest = before;
            rest.erase(out);
            EXPECT_EQ(tree_differences(rest, after), "");
        } else {
            EXPECT_EQ(tree_differences(before, after), "");
        }
    }
}

}  // namespace
}  // namespace korumi::test
