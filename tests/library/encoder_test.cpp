// BMP to MAG through the C++ API and the C export.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "bmp_reader.hpp"
#include "fault_platform.hpp"
#include "flag_search.hpp"
#include "korumi.h"
#include "korumi/bmp_info.hpp"
#include "korumi/busy_guard.hpp"
#include "korumi/convert.hpp"
#include "korumi/storage_thresholds.hpp"
#include "reference_mag.hpp"
#include "test_support.hpp"

namespace korumi {
namespace {

using test::Bytes;
using test::Picture;
using test::ScratchDir;

// The text every MAG file here starts with. A single 0x1A byte follows it, so the binary header
// begins at kHeader.size() + 1, the `top` of the tests below.
const std::string kHeader = build_header_text({"PC98", "ABC", "memo"});

// Leaves the thresholds argument out, so the default limits decide what goes into temporary files.
// Tests that need other limits call encode_mag themselves.
Result encode(const std::string& bmp, const std::string& mag, const std::string& temp_dir = "",
              EncodeOptions options = {}) {
    return encode_mag({bmp, mag, kHeader, temp_dir}, options);
}

// Writes the picture as a BMP into `dir` and encodes it; returns the MAG bytes.
Bytes encode_picture(const ScratchDir& dir, const Picture& p, EncodeOptions options = {}) {
    // Uses fixed names in `dir`, so a second call in the same directory overwrites the first pair
    // of files. A failed encode is reported here and gives empty bytes. EXPECT is used because
    // gtest's ASSERT macros work only in functions that return void.
    test::write_file(dir.file("in.bmp"), test::make_bmp(p));
    const Result r = encode(dir.file("in.bmp"), dir.file("out.mag"), dir.path(), options);
    EXPECT_TRUE(r.ok()) << r.text();
    return r.ok() ? test::read_file(dir.file("out.mag")) : Bytes{};
}

// Reads four bytes, lowest first: 22 03 00 00 gives 0x322, or 802. The caller must make sure that
// at + 3 lies inside the vector. Only the top byte needs the cast: bytes promote to int, and 0x80
// shifted left by 24 does not fit a signed one.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

using test::random_picture;

// Looks only at the ending of the names, so it covers all three temporary files (krmipic, krmimap
// and krmiflg) as well as any other file ending in .tmp.
bool has_temp_files(const ScratchDir& dir) {
    const auto names = dir.entries();
    return std::any_of(names.begin(), names.end(),
                       [](const std::string& n) { return n.ends_with(".tmp"); });
}

// One picture for the StorageModes tests, with the files it must use when neither threshold is set
// to 0.
struct ModeCase {
    const char* name;
    int width, height;
    unsigned bits;
    bool pictures_file, flags_file;  // what the default thresholds choose
};

// gtest accepts only letters, digits and underscores in a parameter name, so "181x181 at 256"
// becomes "181x181_at_256". The names must still differ after that. The cast keeps negative char
// values away from isalnum, which is undefined for them.
std::string mode_name(const ::testing::TestParamInfo<ModeCase>& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    }
    return name;
}

// ---- worked examples

TEST(Encoder, AllZeroEightByTwoPictureGivesEveryByteOfTheFile) {
    ScratchDir dir;
    const Picture p = test::make_picture(8, 2, 8, [](int, int) { return 0; });
    const Bytes mag = encode_picture(dir, p);

    Bytes expected(kHeader.begin(), kHeader.end());
    expected.push_back(0x1A);
    // The 32 bytes after the 0x1A. 7 and 1 are the last column and row, counted from 0. Offsets
    // count from the start of this header: 32 + 768 palette bytes put flag_a at 800, its 2 bytes
    // put flag_b at 802, and 4 bytes of flag_b put the pixels at 806.
    const Bytes header = {0,    0, 0, 0x80, 0,    0, 0, 0, 7, 0, 1, 0,  //
                          0x20, 3, 0, 0,    0x22, 3, 0, 0,              // flag_a 800, flag_b 802
                          4,    0, 0, 0,    0x26, 3, 0, 0,              // size 4, pixels at 806
                          2,    0, 0, 0};
    expected.insert(expected.end(), header.begin(), header.end());
    // The palette holds green, red, blue, while a colour is 0x00RRGGBB, hence the shifts 8, 16, 0.
    for (std::uint32_t c : p.colours) {
        for (int shift : {8, 16, 0}) expected.push_back(level_fill((c >> shift) & 0xFF));
    }
    for (std::uint8_t b : {0xE0, 0x00, 0x01, 0x11, 0x40, 0x00, 0x00, 0x00}) expected.push_back(b);
    EXPECT_EQ(mag, expected);
    EXPECT_EQ(mag.size(), kHeader.size() + 1 + 32 + 768 + 2 + 4 + 2);
}

TEST(Encoder, ThirdEqualLineAddsOnlyZeroFlagABits) {
    ScratchDir dir;
    const Bytes mag = encode_picture(dir, test::make_picture(8, 3, 8, [](int, int) { return 9; }));
    const std::size_t top = kHeader.size() + 1;
    EXPECT_EQ(u32_at(mag, top + 20), 4u);  // flag_b_size
    const std::size_t flag_a = top + 800;
    EXPECT_EQ(Bytes(mag.begin() + flag_a, mag.begin() + flag_a + 6),
              (Bytes{0xE0, 0x00, 0x01, 0x11, 0x40, 0x00}));
}

// Readers find the magic at offset 0 and the comment from offset 30 on: a header text
// that leaves either out gives a file that no reader opens.
TEST(Encoder, HeaderTextsThatNoReaderCouldOpenAreRefused) {
    const std::string thirty = "MAKI02  PC98" + std::string(18, ' ');  // no comment at all
    ASSERT_EQ(thirty.size(), 30u);
    // Each refused text breaks one rule: the first 30 bytes must be there, the magic must match
    // exactly, case included, and no 0x1A may stand from offset 30 on. The last case shows that 30
    // bytes with an empty comment are enough.
    const struct {
        const char* name;
        std::string text;
        Error error;
    } cases[] = {
        {"empty", "", Error::bad_header_text},
        {"magic only", "MAKI02  ", Error::bad_header_text},
        {"29 bytes", thirty.substr(0, 29), Error::bad_header_text},
        {"other magic", "MAKI01  " + thirty.substr(8), Error::bad_header_text},
        {"lower-case magic", "maki02  " + thirty.substr(8), Error::bad_header_text},
        {"0x1A in the comment", thirty + "a\x1A", Error::comment_end_in_header_text},
        {"30 bytes", thirty, Error::none},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        test::write_file(dir.file("in.bmp"),
                         test::make_bmp(test::make_picture(4, 1, 8, [](int x, int) { return x; })));
        EXPECT_EQ(encode_mag({dir.file("in.bmp"), dir.file("out.mag"), c.text, ""}).error(),
                  c.error)
            << c.name;
        // The C export gives no reason, only 0 or -1. It writes to out2.mag so that the check on
        // out.mag below speaks for the C++ call alone.
        EXPECT_EQ(
            CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out2.mag").c_str(), c.text.c_str(), ""),
            c.error == Error::none ? 0 : -1)
            << c.name;
        EXPECT_EQ(std::filesystem::exists(dir.file("out.mag")), c.error == Error::none) << c.name;
        if (c.error != Error::none) continue;
        const Bytes mag = test::read_file(dir.file("out.mag"));
        EXPECT_EQ(std::string(mag.begin(), mag.begin() + 30), thirty);
        // With an empty comment, the end mark follows the 30 bytes at once.
        EXPECT_EQ(mag[30], 0x1A);
    }
}

TEST(Encoder, SeventeenFlagBytesGiveFourBytesOfFlagA) {
    ScratchDir dir;
    // 68 pixels at 256 colours: stride 68, 17 flag bytes in one line.
    const Bytes mag = encode_picture(dir, random_picture(68, 1, 8, 1, 256));
    // 17 flag bytes need 17 bits, which fill 3 bytes; the section is rounded up to an even size,
    // 4. The size is not stored, so it is taken as the flag_b offset (top + 16) minus the flag_a
    // offset (top + 12).
    const std::size_t top = kHeader.size() + 1;
    EXPECT_EQ(u32_at(mag, top + 16) - u32_at(mag, top + 12), 4u);
}

TEST(Encoder, DeclaredColourCountSetsPaletteAndRowStart) {
    ScratchDir dir;
    Picture p = random_picture(10, 3, 8, 2, 20);
    p.clr_used = 20;
    p.colours.resize(20);
    // Three different levels, so that a wrong channel order shows in the first palette entry.
    p.colours[0] = 0x00F08001;  // red 0xF0, green 0x80, blue 0x01
    const Bytes mag = encode_picture(dir, p);
    EXPECT_EQ(mag, test::reference_mag(p, kHeader));
    const std::size_t top = kHeader.size() + 1;
    // The MAG palette shrinks with the declared count: 20 colours of 3 bytes are 60, after the
    // 32-byte header.
    EXPECT_EQ(u32_at(mag, top + 12), 32u + 60u);
    // Green 0x80, red 0xF0 and blue 0x01 come out as 8F FF 0F: the high half of each level is kept
    // and the low half becomes F.
    EXPECT_EQ(Bytes(mag.begin() + top + 32, mag.begin() + top + 35), (Bytes{0x8F, 0xFF, 0x0F}));
}

TEST(Encoder, OddSixteenColourWidthClearsThePaddingPixel) {
    ScratchDir dir;
    Picture p;
    p.width = 5;
    p.height = 1;
    p.bits = 4;
    p.colours = test::grey_palette(16);
    // Five pixels of 4 bits fill two and a half bytes. The F in the last byte is a sixth pixel
    // outside the picture and must not reach the output.
    p.rows = {{0x12, 0x34, 0x5F}};
    Bytes bmp = test::make_bmp(p);
    // 54 header bytes and 16 colours of 4 bytes put the row at offset 118, and its fourth byte
    // only pads it to a multiple of 4.
    bmp[54 + 64 + 3] = 0xEE;  // row padding in the file is not picture data
    test::write_file(dir.file("in.bmp"), bmp);
    ASSERT_TRUE(encode(dir.file("in.bmp"), dir.file("out.mag")).ok());
    const Bytes mag = test::read_file(dir.file("out.mag"));
    // The two units, 12 34 and 50 00, differ, so both are stored and the pixel data is the last
    // four bytes of the file. Had the padding been copied, they would end in 5F EE.
    const Bytes pixels(mag.end() - 4, mag.end());
    EXPECT_EQ(pixels, (Bytes{0x12, 0x34, 0x50, 0x00}));
}

TEST(Encoder, NonZeroSizeImageSetsTheDistanceBetweenRows) {
    ScratchDir dir;
    Picture p = random_picture(100, 100, 8, 3, 7);
    const Bytes plain = encode_picture(dir, p);
    // 40,000 bytes over 100 rows make 400 bytes from one row to the next, though the pixels of a
    // row need only 100. The picture is the same, so the MAG must be too.
    p.size_image = 40000;
    p.row_step = 400;
    EXPECT_EQ(encode_picture(dir, p), plain);
}

// ---- the flag search on hand-made windows

struct SearchCase {
    const char* name;
    // The number of the searched line in the picture. A source dy lines up may be used only if y
    // is at least dy, even though the window always holds 17 lines of bytes.
    std::uint32_t y;
    // dx counts units of two bytes to the left, dy lines upwards.
    std::vector<std::pair<int, int>> equal_sources;  // (dx, dy) holding the same unit
    // The expected flag, 0 if no usable source holds the unit. Smaller flags win when several
    // match.
    std::uint8_t flag;
};

TEST(FlagSearch, FirstMatchingPositionInSearchOrderWins) {
    const SearchCase cases[] = {
        {"left neighbour and unit above", 5, {{1, 0}, {0, 1}}, 1},
        {"four left and sixteen up", 20, {{4, 0}, {0, 16}}, 3},
        {"only sixteen up", 20, {{0, 16}}, 15},
        {"sixteen up above the picture", 15, {{0, 16}}, 0},
        {"two up and two left", 3, {{2, 2}, {2, 0}}, 2},
        {"nothing", 20, {}, 0},
    };
    const std::uint32_t stride = 16;  // 8 units
    // Fills the window with units that all differ: the low byte is even and the high byte is 0x80
    // or 0x81. The unit 55 66 planted below therefore matches only where a case puts it.
    for (const auto& c : cases) {
        Bytes window(17 * stride);
        for (std::size_t i = 0; i < window.size(); i += 2) {
            window[i] = static_cast<std::uint8_t>(i);
            window[i + 1] = static_cast<std::uint8_t>(i >> 8) | 0x80;
        }
        // Unit 6 leaves room for the source four units to the left, and its even number puts its
        // flag in the high half of a flag byte.
        const int x = 6;
        // The searched line is the last of the window, so dy lines up is row 16 - dy. With a
        // stride of 16, at(0, 0) is 268, at(4, 0) is 260 and at(0, 16) is 12.
        auto at = [&](int dx, int dy) { return (16 - dy) * stride + 2 * (x - dx); };
        window[at(0, 0)] = 0x55;
        window[at(0, 0) + 1] = 0x66;
        for (auto [dx, dy] : c.equal_sources) {
            window[at(dx, dy)] = 0x55;
            window[at(dx, dy) + 1] = 0x66;
        }
        Bytes flags(stride / 4, 0);
        Bytes stored(stride);
        const std::uint8_t* lines[17];
        // The search takes its lines by distance: lines[0] is the current line and lines[16] the
        // one 16 lines above it.
        for (int d = 0; d < 17; ++d) lines[d] = window.data() + (16 - d) * stride;
        search_line(lines, stride / 2, c.y, flags.data(), stored.data());
        // Two flags share a byte, the even unit in the high half, so unit 6 is the high half of
        // flags[3]. The low half belongs to unit 7.
        EXPECT_EQ(flags[x / 2] >> 4, c.flag) << c.name;
    }
}

// Every vector width the processor has (256 and 128 bits), 256 bits as two vectors of 128
// (1 here: search_line_pairs, the path of WebAssembly), and the search without vectors,
// which the other targets take.
TEST(FlagSearch, VectorSearchAgreesWithTheUnitByUnitSearch) {
    // A fixed seed gives the same windows on every run, so a failure can be repeated.
    std::mt19937 rng(99);
    for (unsigned vector_bits : {256u, 128u, 1u, 0u})
        for (std::uint32_t units :
             {1u, 2u, 7u, 8u, 9u, 15u, 16u, 17u, 24u, 40u, 41u, 63u, 72u, 130u}) {
            // These lines lie on both sides of the points where sources 1, 2, 4, 8 and 16 lines up
            // come into the picture.
            for (std::uint32_t y : {0u, 1u, 2u, 3u, 4u, 7u, 8u, 15u, 16u, 40u}) {
                const std::uint32_t stride = 2 * units;
                Bytes window(17 * stride);
                // Few distinct units, so that most positions match and ties are common.
                for (std::size_t i = 0; i < window.size(); i += 2)
                    window[i] = window[i + 1] = rng() % 3;
                const std::uint8_t* lines[17];
                for (int d = 0; d < 17; ++d) lines[d] = window.data() + (16 - d) * stride;
                // One flag byte covers two units, so these buffers hold more than is needed, even
                // for an odd number of units. Both start at zero and are compared whole, so a
                // stray write past the flags shows as well.
                Bytes fast_flags(stride / 2 + 1, 0), slow_flags(stride / 2 + 1, 0);
                Bytes fast_stored(stride), slow_stored(stride);
                const auto fast =
                    vector_bits == 1
                        ? search_line_pairs(lines, units, y, fast_flags.data(), fast_stored.data())
                        : search_line_upto(lines, units, y, fast_flags.data(), fast_stored.data(),
                                           vector_bits);
                // The plain search over the whole line, from unit 0, is the yardstick for each of
                // the others.
                const auto slow =
                    search_units(lines, 0, units, y, slow_flags.data(), slow_stored.data());
                // The result counts the units stored. It must agree before the stored bytes are
                // compared, since it sets how many of them count.
                ASSERT_EQ(fast, slow) << units << " units, line " << y << ", " << vector_bits;
                EXPECT_EQ(fast_flags, slow_flags)
                    << units << " units, line " << y << ", " << vector_bits;
                // Only the counted units, two bytes each, are compared. A search may leave
                // anything in the buffer after them.
                EXPECT_EQ(Bytes(fast_stored.begin(), fast_stored.begin() + 2 * fast),
                          Bytes(slow_stored.begin(), slow_stored.begin() + 2 * slow));
            }
        }
}

TEST(FlagSearch, UnitsDifferingInTheLastPixelAreNotEqual) {
    ScratchDir dir;
    // 16 colours, 8 pixels: unit 1 differs from unit 0 only in its fourth pixel.
    Picture p;
    p.width = 8;
    p.height = 1;
    p.bits = 4;
    p.colours = test::grey_palette(16);
    p.rows = {{0x12, 0x34, 0x12, 0x35}};
    const Bytes mag = encode_picture(dir, p);
    // A unit is two bytes, here four pixels. 12 34 and 12 35 share three of them, yet both must be
    // stored; a search that took them for equal would store one unit and end the file with 12 34
    // alone.
    EXPECT_EQ(Bytes(mag.end() - 4, mag.end()), (Bytes{0x12, 0x34, 0x12, 0x35}));
}

// Flags 1 to 3 copy from the same line, and the higher ones from lines above, which a picture of
// one line does not have. This checks the reference encoder, whose output other tests take as the
// expected bytes.
TEST(FlagSearch, OneLinePictureUsesOnlyFlagsZeroToThree) {
    const test::ReferenceSections s = test::reference_sections(random_picture(64, 1, 4, 4, 2));
    for (std::uint8_t b : s.flag_bytes) {
        EXPECT_LE(b >> 4, 3);
        EXPECT_LE(b & 0x0F, 3);
    }
}

// ---- storage modes

class StorageModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(StorageModes, SameBytesInFilesAsInMemory) {
    const ModeCase c = GetParam();
    // Seeding with the width makes the noise differ between the pictures but stay the same from
    // run to run.
    std::mt19937 rng(c.width);
    // Stripes and flat areas with noise, so that every flag and long flag_b runs occur.
    const Picture p = test::make_picture(c.width, c.height, c.bits, [&](int x, int y) {
        // Of every 21 rows, the first 7 hold stripes five pixels wide; in the others about one
        // pixel in five is random. All values stay below 16, so the same formula serves both
        // depths.
        return (y / 7 % 3 == 0) ? (x / 5) % 16 : ((rng() % 5 == 0) ? rng() % 16 : (x + y) % 3);
    });
    const Bytes expected = test::reference_mag(p, kHeader);
    // The four settings are the defaults, both files forced, and each one forced alone. 0 forces a
    // file for any picture; with 32767 the test expects the same choice as with the defaults.
    for (StorageThresholds t : {StorageThresholds{}, StorageThresholds{0, 0},
                                StorageThresholds{0, 32767}, StorageThresholds{32767, 0}}) {
        ScratchDir dir;
        test::write_file(dir.file("in.bmp"), test::make_bmp(p));
        bool saw_pic = false, saw_map = false, saw_flg = false;
        FaultPlatform platform;
        // The temporary files are gone once encode_mag returns, so the hook looks for them while
        // it runs, at the platform operations, and remembers each one it has ever seen.
        platform.set_hook([&](PlatformOp) {
            saw_pic |= std::filesystem::exists(dir.path() / "krmipic.tmp");
            saw_map |= std::filesystem::exists(dir.path() / "krmimap.tmp");
            saw_flg |= std::filesystem::exists(dir.path() / "krmiflg.tmp");
        });
        const Result r = encode_mag({dir.file("in.bmp"), dir.file("out.mag"), kHeader, dir.path()},
                                    {&platform}, t);
        ASSERT_TRUE(r.ok()) << r.text();
        EXPECT_EQ(test::read_file(dir.file("out.mag")), expected)
            << c.name << " " << t.pixels << "/" << t.flags;
        // The pixel file depends on the first threshold alone. The second one decides for
        // krmimap.tmp and krmiflg.tmp together.
        const bool pic = t.pixels == 0 || c.pictures_file;
        const bool flags = t.flags == 0 || c.flags_file;
        EXPECT_EQ(saw_pic, pic);
        EXPECT_EQ(saw_map, flags);
        EXPECT_EQ(saw_flg, flags);
        EXPECT_FALSE(has_temp_files(dir));
    }
}

// 181 x 181 is only 32,761 pixels, but lines padded to 184 bytes make 33,304, more than 32,767,
// while its flags, 46 bytes a line, make 8,326. At 640 x 400 both pass the limit, with 256,000 and
// 64,000 bytes.
INSTANTIATE_TEST_SUITE_P(Pictures, StorageModes,
                         ::testing::Values(ModeCase{"181x181 at 256", 181, 181, 8, true, false},
                                           ModeCase{"640x400 at 256", 640, 400, 8, true, true},
                                           ModeCase{"61x77 at 16", 61, 77, 4, false, false},
                                           ModeCase{"1x3 at 16", 1, 3, 4, false, false}),
                         mode_name);

TEST(StorageModes, MissingTempDirFailsOnlyWhenFilesAreNeeded) {
    ScratchDir dir;
    const std::string missing = dir.file("no/such/dir");
    test::write_file(dir.file("small.bmp"), test::make_bmp(random_picture(64, 64, 8, 5, 4)));
    test::write_file(dir.file("large.bmp"), test::make_bmp(random_picture(181, 181, 8, 5, 4)));
    // 64 x 64 pixels stay in memory, so the missing directory does not matter. The 181 x 181
    // picture needs a file for its pixels and must fail without leaving a MAG behind.
    EXPECT_TRUE(encode(dir.file("small.bmp"), dir.file("small.mag"), missing).ok());
    EXPECT_EQ(encode(dir.file("large.bmp"), dir.file("large.mag"), missing).error(),
              Error::temp_file);
    EXPECT_FALSE(std::filesystem::exists(dir.file("large.mag")));
}

// ---- threads of the flag search

// The pictures every thread count must encode alike: the fixtures and generated ones,
// narrow and wide, tall and short, at both depths.
std::vector<std::pair<std::string, Bytes>> thread_count_pictures() {
    std::vector<std::pair<std::string, Bytes>> set;
    for (const std::string& name : test::convertible_fixtures())
        set.emplace_back(name, test::read_file(test::data_file(name)));
    // Names each picture by size and depth, such as "640x400@4", for the trace of a failing test.
    const auto add = [&](int w, int h, unsigned bits, unsigned seed) {
        set.emplace_back(std::to_string(w) + "x" + std::to_string(h) + "@" + std::to_string(bits),
                         test::make_bmp(test::striped_random_picture(w, h, bits, seed, 3)));
    };
    add(640, 400, 4, 1);
    add(640, 400, 8, 2);
    add(3852, 40, 8, 3);
    add(3852, 300, 8, 8);  // more rows than one batch of the threaded search holds
    add(7704, 21, 4, 4);
    add(8, 600, 8, 5);
    add(33, 17, 4, 6);
    // Fewer lines than threads: the number of shares is then held down by the lines.
    add(5, 2, 8, 7);
    return set;
}

TEST(SearchThreads, SameBytesAtEveryThreadCount) {
    for (const auto& [name, bmp] : thread_count_pictures()) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        test::write_file(dir.file("in.bmp"), bmp);
        ASSERT_TRUE(encode(dir.file("in.bmp"), dir.file("one.mag"), dir.path()).ok());
        const Bytes one = test::read_file(dir.file("one.mag"));
        // Offset 22 of a BMP is its height, the upper limit for the number of bands.
        const std::uint32_t lines = u32_at(bmp, 22);
        for (unsigned threads : {2u, 3u, 8u}) {
            // Every line is worth a thread here, and the temporary files are used too.
            for (StorageThresholds t : {StorageThresholds{}, StorageThresholds{0, 0}}) {
                unsigned bands = 0;
                t.rows_per_thread = 1;
                // The encoder reports through this pointer how many threads shared the search.
                // Equal bytes alone would not show that more than one was used.
                t.search_threads = &bands;
                EncodeOptions options;
                options.threads = threads;
                const Result r = encode_mag(
                    {dir.file("in.bmp"), dir.file("many.mag"), kHeader, dir.path()}, options, t);
                ASSERT_TRUE(r.ok()) << r.text();
                EXPECT_EQ(test::read_file(dir.file("many.mag")), one) << threads << " threads";
                // No thread is left without a line: the picture of 2 lines gives 2 bands even when
                // 8 threads are asked for.
                EXPECT_EQ(bands, std::min(threads, lines));
            }
        }
    }
}

TEST(SearchThreads, SmallPicturesAndOneThreadSearchLineByLine) {
    ScratchDir dir;
    test::write_file(dir.file("small.bmp"), test::make_bmp(random_picture(64, 64, 8, 5, 4)));
    test::write_file(dir.file("large.bmp"), test::make_bmp(random_picture(2048, 512, 8, 5, 4)));
    // Keeps the default rows_per_thread, unlike the test above, so the result shows when the
    // encoder itself finds more threads worthwhile.
    const auto bands_of = [&](const char* name, unsigned threads) {
        unsigned bands = 0;
        StorageThresholds t;
        t.search_threads = &bands;
        EncodeOptions options;
        options.threads = threads;
        EXPECT_TRUE(
            encode_mag({dir.file(name), dir.file("out.mag"), kHeader, dir.path()}, options, t)
                .ok());
        return bands;
    };
    EXPECT_EQ(bands_of("small.bmp", 8), 1u);  // 4 KiB of rows: not worth a second thread
    // A request for 0 threads is treated as one, however large the picture.
    EXPECT_EQ(bands_of("large.bmp", 0), 1u);
    EXPECT_EQ(bands_of("large.bmp", 1), 1u);
    // The request and the picture both set a limit and the smaller one wins: 3 of 4 possible
    // shares here, 4 of 64 requested threads below.
    EXPECT_EQ(bands_of("large.bmp", 3), 3u);
    EXPECT_EQ(bands_of("large.bmp", 64), 4u);  // 1 MiB of rows: four shares of 256 KiB
}

// ---- failures

TEST(EncoderFailure, MissingSourceLeavesTheDestinationAlone) {
    ScratchDir dir;
    test::write_file(dir.file("keep.mag"), {1, 2, 3});
    // The source must be opened before the destination is created, or a mistyped source name would
    // empty an existing MAG file.
    EXPECT_EQ(encode(dir.file("none.bmp"), dir.file("keep.mag")).error(),
              Error::cannot_open_source);
    EXPECT_EQ(test::read_file(dir.file("keep.mag")), (Bytes{1, 2, 3}));
    EXPECT_EQ(
        CNV_TOMAG(dir.file("none.bmp").c_str(), dir.file("keep.mag").c_str(), kHeader.c_str(), ""),
        -1);
    EXPECT_EQ(test::read_file(dir.file("keep.mag")), (Bytes{1, 2, 3}));
}

TEST(EncoderFailure, RefusedFixturesWriteNothing) {
    const std::pair<const char*, Error> cases[] = {
        {"rose_70x46_24bit.bmp", Error::unsupported_depth},
        {"logo_64x48_1bit.bmp", Error::unsupported_depth},
        {"rose_70x46_rle8.bmp", Error::compressed_bmp},
    };
    for (auto [name, error] : cases) {
        ScratchDir dir;
        EXPECT_EQ(encode(test::data_file(name), dir.file("out.mag"), dir.path()).error(), error)
            << name;
        // The directory also serves for the temporary files, so the refusal has to come before any
        // of those is made.
        EXPECT_TRUE(dir.entries().empty()) << name;
    }
}

// Header fields at their offsets, each case one broken rule.
struct HeaderCase {
    const char* name;
    // The value replaces `bytes` bytes from this offset of the file, lowest first.
    std::size_t offset;
    std::uint32_t value;
    int bytes;
    Error error;
};

TEST(EncoderFailure, BrokenHeadersAreRefusedWithTheirReason) {
    // Some values catch a field read or multiplied too narrowly. Compression 0x10000 has 0 in its
    // low 16 bits, and 2^31 colours of 4 bytes wrap to 0 in 32 bits. 16,384 colours make exactly
    // 65,536 bytes. A width of 3,853 pads to 3,856 bytes a line, and 17 such lines are 65,552
    // bytes, where 3,852 gives 65,484.
    const HeaderCase cases[] = {
        {"signature", 0, 'B' | 'A' << 8, 2, Error::not_a_bmp},
        {"RLE8", 30, 1, 4, Error::compressed_bmp},
        {"compression high bits", 30, 0x10000, 4, Error::compressed_bmp},
        {"1 bit", 28, 1, 2, Error::unsupported_depth},
        {"24 bits", 28, 24, 2, Error::unsupported_depth},
        {"width 0", 18, 0, 4, Error::bad_dimensions},
        {"negative height", 22, static_cast<std::uint32_t>(-8), 4, Error::top_down_bmp},
        {"negative width and height", 18, static_cast<std::uint32_t>(-8), 4, Error::bad_dimensions},
        {"OS/2 header", 14, 12, 4, Error::os2_bmp},
        {"biSize 0", 14, 0, 4, Error::unsupported_bmp_header},
        {"biSize 64", 14, 64, 4, Error::unsupported_bmp_header},
        {"width beyond the window", 18, 3853, 4, Error::too_large},
        {"height beyond flag_a", 22, 65535, 4, Error::too_large},  // 16 flag bytes a line
        {"height beyond 16 bits", 22, 70000, 4, Error::too_large},
        {"colour table over 64 KiB", 46, 16384, 4, Error::colour_table_too_large},
        {"colour count 2^31", 46, 0x80000000u, 4, Error::colour_table_too_large},
        {"rows past 4 GiB", 34, 0xFFFFFFFFu, 4, Error::too_large},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        Bytes bmp = test::make_bmp(test::make_picture(64, 8, 8, [](int x, int) { return x; }));
        // Starts from a valid picture of 64 x 8 and overwrites one field, so the error can come
        // from that field only.
        for (int i = 0; i < c.bytes; ++i)
            bmp[c.offset + i] = static_cast<std::uint8_t>(c.value >> (8 * i));
        test::write_file(dir.file("in.bmp"), bmp);
        EXPECT_EQ(encode(dir.file("in.bmp"), dir.file("out.mag"), dir.path()).error(), c.error)
            << c.name;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.mag"))) << c.name;
    }
}

TEST(EncoderFailure, ShortHeaderIsNotABmp) {
    ScratchDir dir;
    Bytes bmp = test::make_bmp(test::make_picture(8, 8, 8, [](int, int) { return 1; }));
    // One byte less than the 14-byte file header and the 40-byte information header together.
    bmp.resize(53);
    test::write_file(dir.file("in.bmp"), bmp);
    EXPECT_EQ(encode(dir.file("in.bmp"), dir.file("out.mag")).error(), Error::not_a_bmp);
}

TEST(EncoderFailure, LargestPicturesWithinTheLimitsConvert) {
    ScratchDir dir;
    // 3,852 bytes a line fills the 17-line window to 65,484 bytes; 2 lines keep it quick.
    EXPECT_EQ(encode_picture(dir, random_picture(3852, 2, 8, 7, 3)).size() > 0, true);
    // Two pixels share a byte at 16 colours, so 7,704 of them give the same 3,852 bytes a line.
    EXPECT_EQ(encode_picture(dir, random_picture(7704, 2, 4, 7, 3)).size() > 0, true);
}

TEST(EncoderFailure, DestinationInAMissingDirectoryFailsAfterBothPasses) {
    ScratchDir dir;
    // At this size the default thresholds put both the pixels and the flags into files.
    test::write_file(dir.file("in.bmp"), test::make_bmp(random_picture(640, 400, 8, 9, 8)));
    FaultPlatform platform;
    const Result r =
        encode(dir.file("in.bmp"), dir.file("missing/out.mag"), dir.path(), {&platform, {}});
    EXPECT_EQ(r.error(), Error::cannot_create_destination);
    // Both passes ran: the three temporary files were made before the MAG file, and the
    // flags and the pixel data went out through them.
    EXPECT_EQ(platform.calls(PlatformOp::create), 4u);
    EXPECT_GE(platform.calls(PlatformOp::write), 3u);
    EXPECT_FALSE(has_temp_files(dir));
}

TEST(EncoderFailure, DestinationThatFailsEveryWriteIsAnError) {
    // On Linux this device opens normally, but writing to it fails as if the disk were full. The
    // error must therefore be write_error, not a failure to create the destination.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchDir dir;
    test::write_file(dir.file("in.bmp"), test::make_bmp(random_picture(64, 64, 8, 1, 4)));
    EXPECT_EQ(encode(dir.file("in.bmp"), "/dev/full", dir.path()).error(), Error::write_error);
}

// ---- real files

TEST(Fixtures, EveryValidBmpConvertsWithConsistentSections) {
    for (const std::string& name : test::convertible_fixtures()) {
        ScratchDir dir;
        ASSERT_EQ(CNV_TOMAG(test::data_file(name).c_str(), dir.file("out.mag").c_str(),
                            kHeader.c_str(), dir.path().c_str()),
                  0)
            << name;
        const Bytes mag = test::read_file(dir.file("out.mag"));
        const std::size_t top = kHeader.size() + 1;
        const MagHeader h = MagHeader::from_bytes(&mag[top]);
        // Offsets in the header count from the header itself, not from the start of the file,
        // hence the added `top`. The pixel data must end exactly where the file does.
        EXPECT_EQ(top + h.pixel_offset + h.pixel_size, mag.size()) << name;
        EXPECT_EQ(h.flag_b_offset + h.flag_b_size, h.pixel_offset) << name;
        const Bytes bmp = test::read_file(test::data_file(name));
        const auto width = u32_at(bmp, 18), height = u32_at(bmp, 22);
        EXPECT_EQ(h.width(), width) << name;
        EXPECT_EQ(h.height(), height) << name;
        // The bit count is a 16-bit field at offset 28; its low byte is enough for 4 and 8.
        const LineGeometry g = LineGeometry::from_width(width, bmp[28]);
        // One bit for each flag byte of the picture. The product is taken in 64 bits so that it
        // cannot wrap before the size is worked out.
        EXPECT_EQ(h.flag_b_offset - h.flag_a_offset,
                  flag_a_size_for(std::uint64_t{g.flag_width} * height));
        EXPECT_EQ(h.flag_b_size % 2, 0u);
        EXPECT_EQ(h.pixel_size % 2, 0u);
        EXPECT_FALSE(has_temp_files(dir));
    }
}

// ---- the one-at-a-time rule

TEST(BusyGuard, OfSixteenCallersExactlyOneConverts) {
    ScratchDir dir;
    test::write_file(dir.file("in.bmp"), test::make_bmp(random_picture(64, 64, 8, 2, 4)));
    std::atomic<int> refused{0};
    std::atomic<int> converted{0};
    constexpr int callers = 16;
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        // `i` is captured by value because the loop changes it while the threads run. Everything
        // else is shared by reference and must outlive them.
        threads.emplace_back([&, i] {
            // The conversion that wins waits until every other caller has been refused.
            FaultPlatform slow;
            slow.set_hook([&](PlatformOp) {
                // The deadline lets the test fail on its counts instead of hanging if some caller
                // is never refused.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (refused.load() < callers - 1 && std::chrono::steady_clock::now() < until) {
                    std::this_thread::yield();
                }
            });
            // Each caller has its own destination and temporary directory, so only the gate can
            // stand between them.
            const EncodeRequest req{dir.file("in.bmp"),
                                    dir.file("out" + std::to_string(i) + ".mag"), kHeader,
                                    dir.file("t" + std::to_string(i))};
            std::filesystem::create_directory(req.temp_dir);
            const Result r = run_exclusive(export_gate(), [&] {
                return encode_mag(req, {&slow, {}});
            });
            if (r.error() == Error::busy) ++refused;
            if (r.ok()) ++converted;
        });
    }
    // All threads must end before the counters are read and before the objects they refer to go
    // out of scope.
    for (auto& t : threads) t.join();
    EXPECT_EQ(converted.load(), 1);
    EXPECT_EQ(refused.load(), callers - 1);
    // The winner must have given the gate back, and the C export, which uses the same gate, must
    // work again.
    EXPECT_FALSE(export_gate().busy());
    EXPECT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("again.mag").c_str(), kHeader.c_str(),
                        dir.path().c_str()),
              0);
}

TEST(BusyGuard, ExportRefusesWhileAConversionRuns) {
    ScratchDir dir;
    test::write_file(dir.file("in.bmp"), test::make_bmp(random_picture(8, 8, 8, 2, 4)));
    {
        // Holding the guard stands in for a running conversion. The gate opens again at the end of
        // this block, and the same call then succeeds.
        BusyGuard running(export_gate());
        ASSERT_TRUE(running.owned());
        EXPECT_EQ(
            CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out.mag").c_str(), kHeader.c_str(), ""),
            -1);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.mag")));
    }
    EXPECT_EQ(
        CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("out.mag").c_str(), kHeader.c_str(), ""), 0);
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(WEP(-7), 1);
}

}  // namespace
}  // namespace korumi

namespace korumi {
namespace {

TEST(BmpInfo, TellsTheHeaderAndTheEncodersVerdict) {
    // Reading the header succeeds even for pictures the encoder refuses; the reason is kept apart,
    // in `convertible`. The colour count is 0 at 24 bits, which has no palette.
    const struct {
        const char* name;
        std::int32_t width, height;
        std::uint16_t bits;
        std::uint32_t compression, colours;
        Error verdict;
    } cases[] = {
        {"logo_160x120_4bit.bmp", 160, 120, 4, 0, 16, Error::none},
        {"plasma_640x400_8bit.bmp", 640, 400, 8, 0, 256, Error::none},
        {"rose_70x46_24bit.bmp", 70, 46, 24, 0, 0, Error::unsupported_depth},
        {"logo_64x48_1bit.bmp", 64, 48, 1, 0, 2, Error::unsupported_depth},
        {"rose_70x46_rle8.bmp", 70, 46, 8, 1, 256, Error::compressed_bmp},
        {"variants/imagemagick_13x9_os2.bmp", 13, 9, 4, 0, 16, Error::os2_bmp},
    };
    for (const auto& c : cases) {
        BmpInfo info;
        ASSERT_TRUE(read_bmp_info(test::data_file(c.name), info).ok()) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.height, c.height) << c.name;
        EXPECT_EQ(info.bit_count, c.bits) << c.name;
        EXPECT_EQ(info.compression, c.compression) << c.name;
        EXPECT_EQ(info.colours, c.colours) << c.name;
        EXPECT_EQ(info.convertible.error(), c.verdict) << c.name;
        EXPECT_EQ(info.file_size, test::read_file(test::data_file(c.name)).size()) << c.name;
    }
    BmpInfo info;
    EXPECT_EQ(read_bmp_info(test::data_file("no_such.bmp"), info).error(),
              Error::cannot_open_source);
    test::ScratchDir dir;
    // Three bytes have the right signature but no complete header, so the reading itself fails
    // here.
    test::write_file(dir.file("short.bmp"), {'B', 'M', 0});
    EXPECT_EQ(read_bmp_info(dir.file("short.bmp"), info).error(), Error::not_a_bmp);
}

}  // namespace
}  // namespace korumi

namespace korumi {
namespace {

TEST(SameFile, AConversionOntoItsOwnSourceIsRefusedAndChangesNothing) {
    test::ScratchDir dir;
    test::write_file(dir.file("a.bmp"),
                     test::make_bmp(test::make_picture(16, 4, 8, [](int x, int) { return x; })));
    ASSERT_TRUE(encode_mag({dir.file("a.bmp"), dir.file("a.mag"), kHeader, dir.path()}).ok());
    const test::Bytes bmp = test::read_file(dir.file("a.bmp"));
    const test::Bytes mag = test::read_file(dir.file("a.mag"));
    // Names alone do not tell whether two paths are one file. The hard link and the symbolic link
    // have other names, yet writing to them would change the source.
    std::filesystem::create_hard_link(dir.file("a.bmp"), dir.file("link.mag"));
    std::filesystem::create_symlink(dir.file("a.mag"), dir.file("link.bmp"));

    EXPECT_EQ(encode_mag({dir.file("a.bmp"), dir.file("a.bmp"), kHeader, dir.path()}).error(),
              Error::same_file);
    EXPECT_EQ(encode_mag({dir.file("a.bmp"), dir.file("link.mag"), kHeader, dir.path()}).error(),
              Error::same_file);
    EXPECT_EQ(decode_bmp({dir.file("a.mag"), dir.file("a.mag")}).error(), Error::same_file);
    EXPECT_EQ(decode_bmp({dir.file("a.mag"), dir.file("link.bmp")}).error(), Error::same_file);
    EXPECT_EQ(CNV_TOBMP(dir.file("a.mag").c_str(), dir.file("a.mag").c_str()), -1);
    // Comparing the contents shows that the refusal came before the destination was opened for
    // writing, which would have emptied the source.
    EXPECT_EQ(test::read_file(dir.file("a.bmp")), bmp);
    EXPECT_EQ(test::read_file(dir.file("a.mag")), mag);
}

}  // namespace
}  // namespace korumi

namespace korumi {
namespace {

TEST(HeaderTextCheck, ACommentEndFromOffsetThirtyOnIsRefusedBeforeAnythingIsWritten) {
    test::ScratchDir dir;
    test::write_file(dir.file("in.bmp"),
                     test::make_bmp(test::make_picture(8, 2, 8, [](int x, int) { return x; })));
    const std::string good = build_header_text({"PC98", "ABC", "memo"});
    // Each copy differs from the good text in one byte. Only the offset of the 0x1A decides: 30
    // and 33 are refused, 9 is accepted.
    std::string in_memo = good;
    in_memo[33] = 0x1A;
    std::string in_user_name = good;
    in_user_name[30] = 0x1A;  // the user name's last byte
    std::string in_machine = good;
    in_machine[9] = 0x1A;  // before the comment: readers skip it
    const std::pair<const std::string*, Error> cases[] = {
        {&in_memo, Error::comment_end_in_header_text},
        {&in_user_name, Error::comment_end_in_header_text},
        {&in_machine, Error::none},
    };
    for (auto [text, error] : cases) {
        // The cases share one destination, so a file left by an earlier one would hide that
        // nothing was written.
        std::filesystem::remove(dir.file("out.mag"));
        EXPECT_EQ(encode_mag({dir.file("in.bmp"), dir.file("out.mag"), *text, dir.path()}).error(),
                  error);
        EXPECT_EQ(std::filesystem::exists(dir.file("out.mag")), error == Error::none);
    }
    EXPECT_EQ(CNV_TOMAG(dir.file("in.bmp").c_str(), dir.file("x.mag").c_str(), in_memo.c_str(), ""),
              -1);
}

}  // namespace
}  // namespace korumi

namespace korumi {
namespace {

TEST(TemporaryFiles, ALinkPlantedUnderAFixedNameIsNeverWrittenThrough) {
    test::ScratchDir dir;
    const test::Picture p =
        test::make_picture(640, 60, 8, [](int x, int y) { return (x * 7 + y) % 251; });
    test::write_file(dir.file("in.bmp"), test::make_bmp(p));
    test::write_file(dir.file("victim"), {1, 2, 3});
    // Opening one of these names in the ordinary way would follow the link and overwrite `victim`.
    for (const char* name : {"krmipic.tmp", "krmimap.tmp", "krmiflg.tmp"}) {
        std::filesystem::create_symlink(dir.file("victim"), dir.file(name));
    }
    // Both thresholds at 0 make the encoder use all three names, so each planted link is met.
    const Result r = encode_mag({dir.file("in.bmp"), dir.file("out.mag"), kHeader, dir.path()},
                                {nullptr}, StorageThresholds{0, 0});
    ASSERT_TRUE(r.ok()) << r.text();
    EXPECT_EQ(test::read_file(dir.file("victim")), (test::Bytes{1, 2, 3}));
    EXPECT_EQ(test::read_file(dir.file("out.mag")), test::reference_mag(p, kHeader));
    // The planted links end in .tmp as well, so this also shows that none of them is left in the
    // directory.
    EXPECT_FALSE(has_temp_files(dir));
}

}  // namespace
}  // namespace korumi
