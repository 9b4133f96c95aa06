// BMP to MAG to BMP: decoding what the encoder wrote gives back every pixel within the
// width and the palette with its level fill. Every BMP the decoder writes here is also
// read by Qt's QImage, a reader this project did not write, and must show the same picture.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <cctype>
#include <functional>
#include <random>

#include "korumi/convert.hpp"
#include "korumi/storage_thresholds.hpp"
#include "mag_builder.hpp"

namespace korumi {
namespace {

using test::BmpFile;
using test::Bytes;
using test::Picture;
using test::ScratchDir;

// The colour table entry n of a BMP file's table (blue, green, red, reserved) as Qt's RGB.
QRgb table_rgb(const Bytes& table, std::size_t n) {
    return qRgb(table.at(4 * n + 2), table.at(4 * n + 1), table.at(4 * n));
}

// Checks a BMP file the decoder wrote against QImage's reading of it.
void expect_qt_reads_the_same(const std::string& path, const BmpFile& bmp) {
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(path), "BMP")) << path;
    ASSERT_EQ(image.width(), bmp.width);
    ASSERT_EQ(image.height(), bmp.height);
    for (int y = 0; y < bmp.height; ++y) {
        for (int x = 0; x < bmp.width; ++x) {
            const std::uint8_t index = test::pixel_at(bmp.rows[y], bmp.bit_count, x);
            ASSERT_EQ(image.pixel(x, y), table_rgb(bmp.colour_table, index))
                << path << " at " << x << "," << y;
        }
    }
}

struct Content {
    const char* name;
    std::function<int(int x, int y, std::mt19937& rng)> pixel;
};

const Content kContents[] = {
    {"random", [](int, int, std::mt19937& rng) { return static_cast<int>(rng() % 256); }},
    {"few_levels", [](int, int, std::mt19937& rng) { return static_cast<int>(rng() % 3); }},
    {"flat", [](int, int, std::mt19937&) { return 7; }},
    {"vertical_stripes", [](int x, int, std::mt19937&) { return (x / 3) % 5 + 1; }},
    {"horizontal_stripes", [](int, int y, std::mt19937&) { return y % 2 == 0 ? 15 : 200; }},
    {"diagonal", [](int x, int y, std::mt19937&) { return (x + 2 * y) % 11; }},
    {"blocks_with_noise",
     [](int x, int y, std::mt19937& rng) {
         return rng() % 50 == 0 ? 9 : ((x / 8 + y / 8) % 2) * 12;
     }},
};

struct Size {
    int width, height;
};

const Size kSizes[] = {{1, 1},   {1, 20},  {2, 3},     {5, 4},   {7, 17},   {8, 8},  {13, 31},
                       {33, 20}, {64, 48}, {181, 181}, {641, 3}, {640, 60}, {3, 300}};

struct TripCase {
    unsigned bits;
    Size size;
    const Content* content;
    bool thresholds_zero;  // intermediate data of the encoder in temporary files
};

std::string trip_name(const ::testing::TestParamInfo<TripCase>& info) {
    const TripCase& c = info.param;
    return std::to_string(c.bits) + "bit_" + std::to_string(c.size.width) + "x" +
           std::to_string(c.size.height) + "_" + c.content->name +
           (c.thresholds_zero ? "_files" : "");
}

std::vector<TripCase> trip_cases() {
    std::vector<TripCase> cases;
    for (unsigned bits : {4u, 8u}) {
        for (const Size& size : kSizes) {
            for (const Content& content : kContents) cases.push_back({bits, size, &content, false});
        }
        cases.push_back(
            {bits, {static_cast<int>(3852 * 8 / bits), 2}, &kContents[0], false});  // widest
        cases.push_back({bits, {100, 70}, &kContents[1], true});
    }
    return cases;
}

// Encodes the BMP file `bmp`, decodes the result and compares with what the BMP holds.
void round_trip(const ScratchDir& dir, const std::string& bmp, const Picture& p,
                StorageThresholds thresholds = {}) {
    const Result encoded = encode_mag(
        {bmp, dir.file("trip.mag"), build_header_text({"TEST", "ROUND", "trip"}), dir.path()}, {},
        thresholds);
    ASSERT_TRUE(encoded.ok()) << encoded.text();
    const Result decoded = decode_bmp({dir.file("trip.mag"), dir.file("trip.bmp")});
    ASSERT_TRUE(decoded.ok()) << decoded.text();
    const BmpFile out = test::parse_bmp(test::read_file(dir.file("trip.bmp")));
    ASSERT_EQ(out.width, p.width);
    ASSERT_EQ(out.height, p.height);
    ASSERT_EQ(out.bit_count, p.bits);
    const std::size_t depth_colours = p.bits == 8 ? 256 : 16;
    ASSERT_EQ(out.colour_table.size(), 4 * depth_colours);
    for (std::size_t n = 0; n < depth_colours; ++n) {
        const std::uint32_t in = n < p.colours.size() ? p.colours[n] : 0;
        const Bytes want = {level_fill(in & 0xFF), level_fill((in >> 8) & 0xFF),
                            level_fill((in >> 16) & 0xFF), 0};
        ASSERT_EQ(Bytes(out.colour_table.begin() + 4 * n, out.colour_table.begin() + 4 * n + 4),
                  want)
            << "colour " << n;
    }
    const LineGeometry g = LineGeometry::from_width(p.width, p.bits);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
            ASSERT_EQ(test::pixel_at(out.rows[y], p.bits, x), test::pixel_at(p.rows[y], p.bits, x))
                << "pixel " << x << "," << y;
        }
        // The encoder writes the rest of the line as 0.
        for (std::uint32_t x = p.width; x < g.stride * 8 / p.bits; ++x) {
            ASSERT_EQ(test::pixel_at(out.rows[y], p.bits, x), 0) << "padding " << x << "," << y;
        }
    }
    expect_qt_reads_the_same(dir.file("trip.bmp"), out);
}

class RoundTrip : public ::testing::TestWithParam<TripCase> {};

TEST_P(RoundTrip, GivesBackEveryPixelAndThePalette) {
    const TripCase& c = GetParam();
    std::mt19937 rng(c.size.width * 131 + c.size.height);
    const int levels = c.bits == 8 ? 256 : 16;
    Picture p = test::make_picture(c.size.width, c.size.height, c.bits, [&](int x, int y) {
        return c.content->pixel(x, y, rng) % levels;
    });
    for (auto& colour : p.colours) colour = rng() & 0xFFFFFF;  // any levels, 0 included
    p.colours[1] = 0;
    ScratchDir dir;
    test::write_file(dir.file("in.bmp"), test::make_bmp(p));
    round_trip(dir, dir.file("in.bmp"), p,
               c.thresholds_zero ? StorageThresholds{0, 0} : StorageThresholds{});
}

INSTANTIATE_TEST_SUITE_P(Table, RoundTrip, ::testing::ValuesIn(trip_cases()), trip_name);

TEST(RoundTrip, DeclaredColourCountsBelowAndAboveTheDepth) {
    // 20 colours at 256 (the palette is shorter than the decoder's 256 entries), and 300
    // (longer: the decoder takes the first 256 and finds flag_a at its offset).
    for (std::uint32_t colours : {20u, 300u, 2u}) {
        Picture p = test::make_picture(37, 23, 8, [](int x, int y) { return (x * y) % 20; });
        p.colours = test::grey_palette(colours);
        p.clr_used = colours;
        ScratchDir dir;
        test::write_file(dir.file("in.bmp"), test::make_bmp(p));
        SCOPED_TRACE(colours);
        round_trip(dir, dir.file("in.bmp"), p);
    }
}

// ---- real files written by other programs

// The pixels of a fixture, read by its own header (rows at bfOffBits, padded to 4 bytes).
Picture picture_of(const Bytes& bmp) {
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bmp.at(at) | bmp.at(at + 1) << 8 | bmp.at(at + 2) << 16 |
                                          bmp.at(at + 3) << 24);
    };
    Picture p;
    p.width = static_cast<std::int32_t>(u32(18));
    p.height = static_cast<std::int32_t>(u32(22));
    p.bits = bmp.at(28);
    const std::uint32_t off_bits = u32(10);
    const std::uint32_t colours = u32(46) != 0 ? u32(46) : 1u << p.bits;
    for (std::uint32_t n = 0; n < colours; ++n) p.colours.push_back(u32(54 + 4 * n) & 0xFFFFFF);
    const std::size_t row_bytes = p.bits == 8 ? p.width : (p.width + 1) / 2;
    const std::size_t stride = (row_bytes + 3) / 4 * 4;
    for (std::int32_t y = 0; y < p.height; ++y) {
        const auto row = bmp.begin() + off_bits + stride * (p.height - 1 - y);
        p.rows.emplace_back(row, row + row_bytes);
        if (p.bits == 4 && p.width % 2 == 1) p.rows.back().back() &= 0xF0;
    }
    return p;
}

class Fixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixtures, RoundTripAndReadByQt) {
    const std::string path = test::data_file(GetParam());
    const Picture p = picture_of(test::read_file(path));
    ScratchDir dir;
    round_trip(dir, path, p);
    // The fixture itself as Qt reads it: the decoded picture shows the same colours,
    // up to the level fill of the palette.
    QImage original;
    ASSERT_TRUE(original.load(QString::fromStdString(path), "BMP"));
    QImage decoded;
    ASSERT_TRUE(decoded.load(QString::fromStdString(dir.file("trip.bmp")), "BMP"));
    ASSERT_EQ(decoded.size(), original.size());
    for (int y = 0; y < original.height(); ++y) {
        for (int x = 0; x < original.width(); ++x) {
            const QRgb a = original.pixel(x, y), b = decoded.pixel(x, y);
            ASSERT_EQ(qRed(b), level_fill(static_cast<std::uint8_t>(qRed(a)))) << x << "," << y;
            ASSERT_EQ(qGreen(b), level_fill(static_cast<std::uint8_t>(qGreen(a)))) << x << "," << y;
            ASSERT_EQ(qBlue(b), level_fill(static_cast<std::uint8_t>(qBlue(a)))) << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, Fixtures,
                         ::testing::Values("logo_160x120_4bit.bmp", "logo_640x480_4bit.bmp",
                                           "wizard_61x77_4bit.bmp", "rose_70x46_8bit.bmp",
                                           "rose_70x46_8bit_pillow.bmp",
                                           "wizard_61x77_8bit_16colours_pillow.bmp",
                                           "gradient_181x181_8bit.bmp", "plasma_640x400_8bit.bmp"),
                         [](const auto& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             for (char& ch : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

// ---- hand-built files with copies reaching outside the picture

TEST(QtReader, ReadsDecodedFilesWithCopiesFromOutsideThePicture) {
    // Every flag on every line, including sources above the picture and left of a line.
    std::mt19937 rng(4);
    for (unsigned bits : {4u, 8u}) {
        const std::uint16_t width = 61, height = 40;
        const LineGeometry g = LineGeometry::from_width(width, bits);
        std::vector<std::uint8_t> flags(std::size_t{g.unit_width} * height);
        std::size_t stored = 0;
        for (auto& f : flags) {
            f = static_cast<std::uint8_t>(rng() % 16);
            stored += f == 0;
        }
        Bytes pixels(2 * stored);
        for (auto& v : pixels) v = static_cast<std::uint8_t>(rng());
        ScratchDir dir;
        test::write_file(dir.file("in.mag"),
                         test::pack_mag(width, height, bits, flags, pixels).bytes());
        ASSERT_TRUE(decode_bmp({dir.file("in.mag"), dir.file("out.bmp")}).ok());
        const BmpFile bmp = test::parse_bmp(test::read_file(dir.file("out.bmp")));
        expect_qt_reads_the_same(dir.file("out.bmp"), bmp);
    }
}

}  // namespace
}  // namespace korumi
