// The low-speed converter against the library's encoder, its own rules, its progress and
// its temporary files.
#include "builtin_convert.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>

#include "fault_platform.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "reference_mag.hpp"
#include "test_support.hpp"

namespace wkaprone {
namespace {

using korumi::test::Bytes;
using korumi::test::Picture;
using korumi::test::ScratchDir;

// Both converters get this same preamble, so their files can be compared byte for byte. The tests
// read the MagHeader at kPreamble.size() + 1, one byte after the text ends, and add the header's
// offsets to that place.
const std::string kPreamble = korumi::build_header_text({"PC98", "ABC", ""});

// Records what the window would show.
struct RecordingView : BuiltinView {
    bool started = false;
    std::vector<std::string> steps;
    // step_started() opens a list here and progress() adds to the last one, so a progress call
    // before the first step would have no list to go to.
    std::vector<std::vector<double>> points;  // per step
    long pumps = 0;
    void converting() override { started = true; }
    void step_started(int step, std::string_view name) override {
        EXPECT_EQ(static_cast<std::size_t>(step), steps.size() + 1);
        steps.emplace_back(name);
        points.emplace_back();
    }
    void progress(double f) override { points.back().push_back(f); }
    void pump() override { ++pumps; }
};

// Writes low.mag into the scratch directory and uses that same directory for the temporary files,
// which is why temp_files_left() can look for them there. The caller keeps the view and the
// platform to examine them after the run.
BuiltinResult run_builtin(const ScratchDir& dir, const std::string& bmp, RecordingView& view,
                          korumi::Platform& platform) {
    return Builtin_Run({bmp, dir.file("low.mag"), kPreamble, dir.path().string()}, view, platform);
}

BuiltinResult run_builtin(const ScratchDir& dir, const std::string& bmp) {
    RecordingView view;
    korumi::FaultPlatform platform;
    return run_builtin(dir, bmp, view, platform);
}

// Writes high.mag, so a low.mag in the same directory stays as the run left it. The check is an
// EXPECT because GoogleTest's ASSERT macros return without a value and cannot stand in a function
// that returns one.
Bytes library_mag(const ScratchDir& dir, const std::string& bmp) {
    const korumi::Result r =
        korumi::encode_mag({bmp, dir.file("high.mag"), kPreamble, dir.path().string()});
    EXPECT_TRUE(r.ok()) << r.text();
    return korumi::test::read_file(dir.file("high.mag"));
}

// Goes by the prefix alone and looks only at what dir.entries() lists, so it fits runs whose
// temporary directory is the scratch directory itself.
bool temp_files_left(const ScratchDir& dir) {
    for (const auto& name : dir.entries()) {
        if (name.starts_with("kaprone.")) return true;
    }
    return false;
}

Picture random_picture(int width, int height, unsigned bits, unsigned seed, int levels) {
    return korumi::test::striped_random_picture(width, height, bits, seed, levels);
}

// Writes the value low byte first, as BMP fields are stored: 134 (0x86) becomes 86 00 00 00. The
// array comes in by value, so the caller's own stays unchanged; at + 4 must not pass its end.
Bytes set32(Bytes b, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
}

Bytes cut(const Bytes& b, std::size_t size) {
    return Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(size));
}

using korumi::test::laid_out;

// ---- the same bytes as the library

class SameAsLibrary : public ::testing::TestWithParam<std::string> {};

TEST_P(SameAsLibrary, FixtureGivesTheLibrarysBytes) {
    ScratchDir dir;
    const std::string bmp = korumi::test::data_file(GetParam());
    const BuiltinResult r = run_builtin(dir, bmp);
    ASSERT_EQ(r.outcome, BuiltinOutcome::completed) << korumi::error_text(r.error);
    const Bytes low = korumi::test::read_file(dir.file("low.mag"));
    EXPECT_EQ(low, library_mag(dir, bmp));
    EXPECT_EQ(r.mag_size, low.size());
    EXPECT_EQ(r.bmp_size, std::filesystem::file_size(bmp));
    EXPECT_FALSE(temp_files_left(dir));
}

// Every fixture the library converts: each declares its full colour count, plain row
// distances and zero padding pixels.
INSTANTIATE_TEST_SUITE_P(Fixtures, SameAsLibrary,
                         ::testing::Values("logo_160x120_4bit.bmp", "logo_640x480_4bit.bmp",
                                           "wizard_61x77_4bit.bmp", "rose_70x46_8bit.bmp",
                                           "rose_70x46_8bit_pillow.bmp",
                                           "wizard_61x77_8bit_16colours_pillow.bmp",
                                           "gradient_181x181_8bit.bmp", "plasma_640x400_8bit.bmp"),
                         [](const auto& info) {
                             // GoogleTest takes only letters, digits and underscores in a
                             // parameter's name, so the extension has to go:
                             // "logo_160x120_4bit.bmp" becomes logo_160x120_4bit. Two fixtures
                             // that differ only after the first dot would get the same name, which
                             // GoogleTest refuses.
                             std::string n = info.param.substr(0, info.param.find('.'));
                             return n;
                         });

// The expected bytes come from reference_mag(), which starts from the Picture itself and not from
// the BMP file. The sizes include widths that do not fill the last flag byte of a line: at 4 bits
// a flag byte covers 8 pixels, so width 10 needs two; at 8 bits it covers 4, so width 6 needs two
// as well.
TEST(SameAsLibrary, GeneratedPicturesGiveTheLibrarysBytes) {
    const struct {
        int width, height;
        unsigned bits;
    } cases[] = {{8, 1, 8},   {1, 1, 4},    {6, 5, 8},    {10, 3, 4},
                 {64, 40, 4}, {181, 30, 8}, {333, 17, 8}, {7, 70, 4}};
    for (const auto& c : cases) {
        ScratchDir dir;
        const Picture p =
            random_picture(c.width, c.height, c.bits, c.width * 31 + c.height, c.bits == 8 ? 6 : 3);
        korumi::test::write_file(dir.file("in.bmp"), korumi::test::make_bmp(p));
        ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
        EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")),
                  korumi::test::reference_mag(p, kPreamble))
            << c.width << "x" << c.height << "@" << c.bits;
    }
}

// ---- where the two converters differ by design

TEST(Differences, DeclaredColourCountStillWritesAFullPalette) {
    // The header declares 20 colours while the table in the file holds all 256. flag_a_offset
    // counts from the start of the MagHeader: 32 header bytes and 3 for each of 256 palette
    // entries make 800, where a palette of 20 would give 92.
    ScratchDir dir;
    Picture p = random_picture(12, 4, 8, 1, 20);
    p.clr_used = 20;
    p.colours.resize(256);  // the table in the file has 256 entries: the rows follow it
    korumi::test::write_file(dir.file("in.bmp"), korumi::test::make_bmp(p));
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    const Bytes mag = korumi::test::read_file(dir.file("low.mag"));
    const korumi::MagHeader h = korumi::MagHeader::from_bytes(&mag[kPreamble.size() + 1]);
    EXPECT_EQ(h.flag_a_offset, 32u + 3 * 256);
}

TEST(Differences, RowsAreAlwaysOneLineApart) {
    ScratchDir dir;
    Picture p = random_picture(100, 10, 8, 2, 5);
    // Made before size_image is changed, so it is the answer for rows 100 bytes apart. Following
    // the claim instead, 4000 / 10 = 400 bytes a row, would lead past the 1,000 bytes of pixels.
    const Bytes expected = korumi::test::reference_mag(p, kPreamble);
    p.size_image = 4000;  // 400 bytes a row claimed, but the rows are 100 bytes apart
    korumi::test::write_file(dir.file("in.bmp"), korumi::test::make_bmp(p));
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")), expected);
}

// Five 4-bit pixels fill two and a half bytes, so byte 2 of a row has a spare low half and byte 3
// is pure padding. The rows start after 14 + 40 header bytes and 16 colours of 4 bytes, at 118,
// bottom row first; the changed bytes are therefore 121 and 120.
TEST(Differences, BytesBeyondTheWidthAreConvertedAsTheyStand) {
    ScratchDir dir;
    const Picture p = random_picture(5, 2, 4, 3, 4);  // row bytes 3, line 4: one padding byte
    Bytes bmp = korumi::test::make_bmp(p);
    bmp[54 + 64 + 3] = 0xAB;   // padding byte of the bottom row
    bmp[54 + 64 + 2] |= 0x0F;  // padding pixel of the bottom row
    korumi::test::write_file(dir.file("in.bmp"), bmp);
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    const Bytes mag = korumi::test::read_file(dir.file("low.mag"));
    // The bottom line is the last one: its last unit holds the two bytes as stored.
    EXPECT_EQ(mag[mag.size() - 1], 0xAB);
    EXPECT_EQ(mag[mag.size() - 2] & 0x0F, 0x0F);
    EXPECT_NE(mag, library_mag(dir, dir.file("in.bmp")));
}

// ---- the rules of the run

TEST(BuiltinRules, GeometryOfNarrowPictures) {
    // Ten 4-bit pixels need two flag bytes of 8 pixels each, six 8-bit pixels two of 4 each, so
    // three lines make six flag bytes in both cases. x_end holds the true last column, 9 or 5, not
    // that of the rounded-up width.
    const struct {
        int width;
        unsigned bits;
        std::uint32_t flag_bytes_per_line;
        std::uint8_t screen_mode;
    } cases[] = {{10, 4, 2, 0x00}, {6, 8, 2, 0x80}};
    for (const auto& c : cases) {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::make_bmp(random_picture(c.width, 3, c.bits, 4, 16)));
        ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
        const Bytes mag = korumi::test::read_file(dir.file("low.mag"));
        const korumi::MagHeader h = korumi::MagHeader::from_bytes(&mag[kPreamble.size() + 1]);
        EXPECT_EQ(h.x_end, c.width - 1);
        EXPECT_EQ(h.screen_mode, c.screen_mode);
        EXPECT_EQ(h.flag_b_offset - h.flag_a_offset,
                  korumi::flag_a_size_for(c.flag_bytes_per_line * 3));
    }
}

// Four units a line, all equal. The very first has nothing to copy from, gets flag 0 and is
// stored, hence a pixel_size of 2. The others in a line copy the unit to the left (flag 1), and
// the first unit of the second and third line copies the one above (flag 4). Packed two to a byte
// the lines are 01 11, 41 11 and 41 11; each is then XORed with the line above, and flag B keeps
// the non-zero bytes 01 11 40 and one 00 that makes the length even.
TEST(BuiltinRules, AllEqualPictureStoresOneUnit) {
    ScratchDir dir;
    korumi::test::write_file(dir.file("in.bmp"), korumi::test::make_bmp(korumi::test::make_picture(
                                                     8, 3, 8, [](int, int) { return 5; })));
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    const Bytes mag = korumi::test::read_file(dir.file("low.mag"));
    const std::size_t top = kPreamble.size() + 1;
    const korumi::MagHeader h = korumi::MagHeader::from_bytes(&mag[top]);
    EXPECT_EQ(h.pixel_size, 2u);
    // Flags 0,1,1,1 / 4,1,1,1 / 4,1,1,1, after the XOR 01 11 / 40 00 / 00 00.
    EXPECT_EQ(Bytes(mag.begin() + top + h.flag_b_offset, mag.begin() + top + h.pixel_offset),
              (Bytes{0x01, 0x11, 0x40, 0x00}));
}

TEST(BuiltinRules, FlagAOfNineAndOfEightFlagBytes) {
    // 9 flag bytes in one line, all non-zero: a 16-colour line of 72 pixels whose units
    // each equal the one before (flag 1 everywhere but the first unit, flag 0 there).
    {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::make_bmp(korumi::test::make_picture(
                                     72, 1, 4, [](int, int) { return 3; })));
        ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
        const Bytes mag = korumi::test::read_file(dir.file("low.mag"));
        const std::size_t top = kPreamble.size() + 1;
        const korumi::MagHeader h = korumi::MagHeader::from_bytes(&mag[top]);
        // Flag A has one bit for each flag byte, highest bit first, set when that byte is not zero
        // and so stored in flag B: nine set bits give FF 80.
        EXPECT_EQ(Bytes(mag.begin() + top + h.flag_a_offset, mag.begin() + top + h.flag_b_offset),
                  (Bytes{0xFF, 0x80}));
        // Nine bytes are stored, and the size is rounded up to an even number.
        EXPECT_EQ(h.flag_b_size, 10u);
    }
    // 8 flag bytes, all 0: no unit repeats any position.
    {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::make_bmp(korumi::test::make_picture(
                                     16, 1, 8, [](int x, int) { return x; })));
        ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
        const Bytes mag = korumi::test::read_file(dir.file("low.mag"));
        const std::size_t top = kPreamble.size() + 1;
        const korumi::MagHeader h = korumi::MagHeader::from_bytes(&mag[top]);
        EXPECT_EQ(h.flag_b_offset - h.flag_a_offset, 2u);
        // With nothing in flag B its section is empty, and the pixels start at the very offset
        // where it would.
        EXPECT_EQ(h.flag_b_size, 0u);
        EXPECT_EQ(h.flag_b_offset, h.pixel_offset);
        EXPECT_EQ(Bytes(mag.begin() + top + h.flag_a_offset, mag.begin() + top + h.flag_b_offset),
                  (Bytes{0x00, 0x00}));
    }
}

// The palette follows the 32 header bytes and stores a colour as green, red, blue. The levels
// expected here keep their high four bits and get 0xF below them, except for 0: green 0x80 becomes
// 0x8F, red 0xF0 becomes 0xFF and blue 0 stays 0.
TEST(BuiltinRules, PaletteEntryLevels) {
    ScratchDir dir;
    Picture p = random_picture(8, 2, 4, 5, 16);
    p.colours[0] = 0x00F08000;  // red 0xF0, green 0x80, blue 0x00
    korumi::test::write_file(dir.file("in.bmp"), korumi::test::make_bmp(p));
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    const Bytes mag = korumi::test::read_file(dir.file("low.mag"));
    const std::size_t palette = kPreamble.size() + 1 + 32;
    EXPECT_EQ(Bytes(mag.begin() + palette, mag.begin() + palette + 3), (Bytes{0x8F, 0xFF, 0x00}));
}

TEST(BuiltinRules, RefusedFilesGiveTheirOutcomeAndTouchNothing) {
    // Starts from a good 8x4 picture of 8 bits and overwrites one header field, low byte first,
    // leaving the rest as it was. The offsets used are 0 for the signature, 14 for the header
    // size, 18 and 22 for width and height, 28 for the bit depth and 46 for the colours used.
    auto with_field = [](std::size_t offset, std::uint32_t value, int bytes) {
        Bytes bmp = korumi::test::make_bmp(random_picture(8, 4, 8, 6, 4));
        for (int i = 0; i < bytes; ++i)
            bmp[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bmp;
    };
    using korumi::Error;
    // Each refusal names the rule the file breaks (the short colour table is this run's
    // own rule, which the library has no name for).
    const struct {
        const char* name;
        Bytes bmp;
        BuiltinOutcome outcome;
        Error error;
        // Set for the one case whose rows begin at 54 + 4 * 20 = 134, while a table of 256 entries
        // runs to 54 + 1,024 = 1,078. That case carries Error::none, so this flag is what tells
        // its reason.
        bool short_table = false;
    } cases[] = {
        {"24 bits", korumi::test::read_file(korumi::test::data_file("rose_70x46_24bit.bmp")),
         BuiltinOutcome::cannot_convert, Error::unsupported_depth},
        {"1 bit", korumi::test::read_file(korumi::test::data_file("logo_64x48_1bit.bmp")),
         BuiltinOutcome::cannot_convert, Error::unsupported_depth},
        {"16 bits", with_field(28, 16, 2), BuiltinOutcome::cannot_convert,
         Error::unsupported_depth},
        {"RLE", korumi::test::read_file(korumi::test::data_file("rose_70x46_rle8.bmp")),
         BuiltinOutcome::cannot_convert, Error::compressed_bmp},
        {"width above 32767", with_field(18, 32768, 4), BuiltinOutcome::cannot_convert,
         Error::too_large},
        {"no width", with_field(18, 0, 4), BuiltinOutcome::cannot_convert, Error::bad_dimensions},
        {"top line first", with_field(22, static_cast<std::uint32_t>(-4), 4),
         BuiltinOutcome::cannot_convert, Error::top_down_bmp},
        {"signature", with_field(0, 'X' | 'Y' << 8, 2), BuiltinOutcome::not_bmp, Error::not_a_bmp},
        // Headers whose colour table does not follow at 14 + 40, 108 or 124 bytes.
        {"OS/2 header", with_field(14, 12, 4), BuiltinOutcome::cannot_convert, Error::os2_bmp},
        {"56-byte header", with_field(14, 56, 4), BuiltinOutcome::cannot_convert,
         Error::unsupported_bmp_header},
        {"64-byte header", with_field(14, 64, 4), BuiltinOutcome::cannot_convert,
         Error::unsupported_bmp_header},
        // 20 colours declared and the rows right after them: the 256-entry table this run
        // reads would take the first rows for colours.
        {"rows inside the colour table", set32(with_field(46, 20, 4), 10, 54 + 4 * 20),
         BuiltinOutcome::cannot_convert, Error::none, true},
        {"rows after a gap past the end",
         [] {
             // The plain file has 54 + 1,024 + 32 = 1,110 bytes. With a 124-byte header and a gap
             // of 16 this one is longer than that even after its last byte is cut off, so only a
             // check that counts from where the rows really start finds it short.
             const Bytes b =
                 laid_out(korumi::test::make_bmp(random_picture(8, 4, 8, 6, 4)), 124, 16);
             return cut(b, b.size() - 1);
         }(),
         BuiltinOutcome::cannot_convert, Error::truncated_bmp},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"), c.bmp);
        korumi::test::write_file(dir.file("low.mag"), {7, 7});
        RecordingView view;
        korumi::FaultPlatform platform;
        const BuiltinResult r = run_builtin(dir, dir.file("in.bmp"), view, platform);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name << ": " << korumi::error_text(r.error);
        EXPECT_EQ(r.short_colour_table, c.short_table) << c.name;
        EXPECT_FALSE(view.started) << c.name;
        EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")), (Bytes{7, 7})) << c.name;
        EXPECT_FALSE(temp_files_left(dir)) << c.name;
        EXPECT_EQ(platform.open_files(), 0) << c.name;
    }
}

// ---- information headers and gaps before the rows

TEST(BmpLayout, LongerHeadersAndGapsGiveThePlainFilesBytes) {
    // Moving the colour table or the rows within the file must not change the MAG bytes. bfOffBits
    // is left as laid_out() gives it unless a case names a value; 30 lies inside a 108-byte
    // header, which runs from 14 to 122, so it cannot be where the rows start.
    const struct {
        const char* name;
        std::uint32_t info_size;
        std::uint32_t gap;
        std::optional<std::uint32_t> off_bits;  // bfOffBits written over the true one
    } cases[] = {
        {"V4 header", 108, 0, {}},
        {"V5 header", 124, 0, {}},
        {"gap of 6 bytes", 40, 6, {}},
        {"V5 header and a gap of 300 bytes", 124, 300, {}},
        // bfOffBits at or before the end of the table: the rows follow the table.
        {"bfOffBits 0", 40, 0, 0u},
        {"bfOffBits inside a V4 header", 108, 0, 30u},
    };
    for (const char* fixture : {"wizard_61x77_4bit.bmp", "rose_70x46_8bit.bmp"}) {
        ScratchDir dir;
        const Bytes plain = korumi::test::read_file(korumi::test::data_file(fixture));
        ASSERT_EQ(run_builtin(dir, korumi::test::data_file(fixture)).outcome,
                  BuiltinOutcome::completed);
        const Bytes expected = korumi::test::read_file(dir.file("low.mag"));
        for (const auto& c : cases) {
            Bytes bmp = laid_out(plain, c.info_size, c.gap);
            if (c.off_bits) bmp = set32(bmp, 10, *c.off_bits);
            korumi::test::write_file(dir.file("in.bmp"), bmp);
            const BuiltinResult r = run_builtin(dir, dir.file("in.bmp"));
            ASSERT_EQ(r.outcome, BuiltinOutcome::completed) << fixture << ", " << c.name;
            EXPECT_TRUE(korumi::test::read_file(dir.file("low.mag")) == expected)
                << fixture << ", " << c.name;
            EXPECT_EQ(r.bmp_size, bmp.size()) << fixture << ", " << c.name;
        }
    }
}

// ---- progress

TEST(Progress, EveryStepIsNamedAndReachesTheWhole) {
    // With one line, the single point of step 1 has to serve as both the first, above 0, and the
    // last, 1.0.
    for (int height : {1, 2, 40}) {
        ScratchDir dir;
        // Ninety 8-bit pixels make 45 units of two a line, the factor of the pump count below: 40
        // lines need at least 1,800 pumps.
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::make_bmp(random_picture(90, height, 8, 7, 5)));
        RecordingView view;
        korumi::FaultPlatform platform;
        ASSERT_EQ(run_builtin(dir, dir.file("in.bmp"), view, platform).outcome,
                  BuiltinOutcome::completed);
        EXPECT_TRUE(view.started);
        ASSERT_EQ(view.steps,
                  std::vector<std::string>(std::begin(kStepNames), std::end(kStepNames)));
        for (const auto& points : view.points) {
            ASSERT_FALSE(points.empty());
            EXPECT_TRUE(std::is_sorted(points.begin(), points.end()));
            EXPECT_GT(points.front(), 0.0);
            EXPECT_DOUBLE_EQ(points.back(), 1.0);
        }
        EXPECT_EQ(view.points[0].size(), static_cast<std::size_t>(height));
        // Events are let through at every unit of step 1 and at every progress point.
        EXPECT_GE(view.pumps, 45L * height);
    }
}

// ---- temporary files and failures

TEST(BuiltinFailure, UnwritableMagLeavesNoTemporaryFile) {
    // Only the directory of the MAG file is absent; the source and the temporary directory exist,
    // so the failure and its ENOENT belong to the destination alone.
    ScratchDir dir;
    korumi::test::write_file(dir.file("in.bmp"),
                             korumi::test::make_bmp(random_picture(16, 4, 8, 8, 4)));
    RecordingView view;
    korumi::FaultPlatform platform;
    const BuiltinResult r = Builtin_Run(
        {dir.file("in.bmp"), dir.file("missing/out.mag"), kPreamble, dir.path().string()}, view,
        platform);
    EXPECT_EQ(r.outcome, BuiltinOutcome::failed);
    EXPECT_EQ(r.error, korumi::Error::cannot_create_destination);
    // The system's reason goes with the rule.
    EXPECT_EQ(r.os_error, ENOENT);
    EXPECT_FALSE(temp_files_left(dir));
}

// The MAG file named as the source itself, by its own name, a link or a hard link: the
// run is refused before the source could be emptied.
TEST(BuiltinFailure, DestinationThatIsTheSourceIsRefusedAndTheSourceKept) {
    // The three names reach one file on disk: by its own path, through a symbolic link, and as a
    // second directory entry. Comparing the path texts would miss two of them, and resolving links
    // would still miss the hard link.
    ScratchDir dir;
    const Bytes bmp = korumi::test::make_bmp(random_picture(16, 4, 8, 8, 4));
    korumi::test::write_file(dir.file("in.bmp"), bmp);
    std::filesystem::create_symlink(dir.file("in.bmp"), dir.file("link.mag"));
    std::filesystem::create_hard_link(dir.file("in.bmp"), dir.file("hard.mag"));
    for (const char* name : {"in.bmp", "link.mag", "hard.mag"}) {
        RecordingView view;
        korumi::FaultPlatform platform;
        const BuiltinResult r = Builtin_Run(
            {dir.file("in.bmp"), dir.file(name), kPreamble, dir.path().string()}, view, platform);
        EXPECT_EQ(r.outcome, BuiltinOutcome::failed) << name;
        EXPECT_EQ(r.error, korumi::Error::same_file) << name;
        EXPECT_EQ(korumi::test::read_file(dir.file("in.bmp")), bmp) << name;
        EXPECT_FALSE(temp_files_left(dir)) << name;
    }
}

// The link stands where the run makes one of its temporary files. Opening that name for writing in
// the plain way would follow the link and empty the victim; the run has to finish and leave those
// three bytes as they were.
TEST(BuiltinFailure, PlantedTemporaryNameIsNeverWrittenThrough) {
    ScratchDir dir;
    korumi::test::write_file(dir.file("in.bmp"),
                             korumi::test::make_bmp(random_picture(16, 4, 8, 8, 4)));
    korumi::test::write_file(dir.file("victim"), {1, 2, 3});
    std::filesystem::create_symlink(dir.file("victim"), dir.file("kaprone.flg"));
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    EXPECT_EQ(korumi::test::read_file(dir.file("victim")), (Bytes{1, 2, 3}));
}

// The source loses its end after the header was read and checked: what is left of the rows
// is no picture, just as if the file had been short from the start.
TEST(BuiltinFailure, SourceThatShrinksDuringTheRunIsNotConverted) {
    constexpr int kWidth = 40, kHeight = 12;  // 8 bits: rows of 40 bytes after 1,078
    constexpr std::uint32_t kRows = 54 + 1024;
    const struct {
        const char* name;
        int before_read;  // cut before this read of the run: 1 the header, 2 the colours
        std::uint32_t size;
    } cases[] = {
        {"in the colour table", 2, 54 + 100},
        {"before the first row", 3, kRows + kWidth * kHeight - 1},
        // Line 6 from the top is stored 5 rows after the start; lines 0 to 5 are whole.
        {"in a middle row", 3 + 6, kRows + 5 * kWidth + 1},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::make_bmp(random_picture(kWidth, kHeight, 8, 12, 7)));
        RecordingView view;
        korumi::FaultPlatform platform;
        int reads = 0;
        platform.set_hook([&](korumi::PlatformOp op) {
            // The count goes up only when the call is a read, because && stops at the first test;
            // other calls do not shift the numbers in the table.
            if (op == korumi::PlatformOp::read && ++reads == c.before_read) {
                ASSERT_EQ(::truncate(dir.file("in.bmp").c_str(), c.size), 0);
            }
        });
        const BuiltinResult r = run_builtin(dir, dir.file("in.bmp"), view, platform);
        EXPECT_EQ(r.outcome, BuiltinOutcome::cannot_convert) << c.name;
        EXPECT_FALSE(temp_files_left(dir)) << c.name;
        EXPECT_EQ(platform.open_files(), 0) << c.name;
    }
}

// A run that stops, asked by its view at a pump of one of the first three steps, or that
// fails in one of them, leaves an existing MAG file as it was and creates none; once the
// last step writes the MAG file, a stop no longer cuts it short.
TEST(BuiltinFailure, StopOrFailureBeforeTheLastStepKeepsTheMagFile) {
    struct StoppingView : RecordingView {
        // 0: from the first pump on; 1 to 3: once that step began; 4: from step 4's first
        // progress point on, when the MAG file is being written.
        int stop_in = -1;
        // For stop_in 4, points.back() is looked at only when four steps have begun, so there is a
        // list to look at. Before converting() the answer is false whatever stop_in says.
        bool stop_requested() const override {
            if (stop_in < 0 || !started || steps.size() < static_cast<std::size_t>(stop_in))
                return false;
            return stop_in < 4 || !points.back().empty();
        }
    };
    const struct {
        const char* name;
        int stop_in;       // -1: no stop
        int failed_write;  // 0: none
        bool existing;
        BuiltinOutcome outcome;
    } cases[] = {
        {"stop at the start", 0, 0, true, BuiltinOutcome::interrupted},
        {"stop in step 1", 1, 0, true, BuiltinOutcome::interrupted},
        {"stop in step 3, no MAG file before", 3, 0, false, BuiltinOutcome::interrupted},
        {"first write fails", -1, 1, true, BuiltinOutcome::failed},
        {"stop in step 4 writes it whole", 4, 0, true, BuiltinOutcome::completed},
    };
    ScratchDir reference;
    korumi::test::write_file(reference.file("in.bmp"),
                             korumi::test::make_bmp(random_picture(32, 8, 4, 3, 5)));
    ASSERT_EQ(run_builtin(reference, reference.file("in.bmp")).outcome, BuiltinOutcome::completed);
    const Bytes whole = korumi::test::read_file(reference.file("low.mag"));
    for (const auto& c : cases) {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::read_file(reference.file("in.bmp")));
        const Bytes old{'o', 'l', 'd'};
        if (c.existing) korumi::test::write_file(dir.file("low.mag"), old);
        StoppingView view;
        view.stop_in = c.stop_in;
        korumi::FaultPlatform platform;
        if (c.failed_write) platform.fail_nth(korumi::PlatformOp::write, c.failed_write);
        const BuiltinResult r = run_builtin(dir, dir.file("in.bmp"), view, platform);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        // Three endings: a finished run has the whole new file, a stopped or failed one has the
        // old bytes, and where no file was before there must still be none.
        if (c.outcome == BuiltinOutcome::completed) {
            EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")), whole) << c.name;
        } else if (c.existing) {
            EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")), old) << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir.file("low.mag"))) << c.name;
        }
        EXPECT_FALSE(temp_files_left(dir)) << c.name;
        EXPECT_EQ(platform.open_files(), 0) << c.name;
    }
}

// ---- the caller's paths and the temporary names

// Every name under a directory with what it holds: a file's bytes, a link's target.
std::map<std::string, Bytes> snapshot(const ScratchDir& dir) {
    namespace fs = std::filesystem;
    std::map<std::string, Bytes> names;
    for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
        const std::string name = fs::relative(e.path(), dir.path()).string();
        // Links are asked for first, because is_regular_file() follows a link and would record the
        // target's bytes in its place. A link that points nowhere is recorded too, by the text of
        // its target.
        if (e.is_symlink()) {
            const std::string target = fs::read_symlink(e.path()).string();
            names[name] = Bytes(target.begin(), target.end());
        } else if (e.is_regular_file()) {
            names[name] = korumi::test::read_file(e.path().string());
        } else {
            names[name] = {};
        }
    }
    return names;
}

// The process works in another directory while it lives.
class CurrentDir {
public:
    // The old directory is saved in the initialiser list, before the body changes it. The current
    // directory belongs to the whole process, so relative paths used anywhere else change their
    // meaning too while this object lives.
    explicit CurrentDir(const std::filesystem::path& dir)
        : before_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDir() { std::filesystem::current_path(before_); }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path before_;
};

// A scratch directory with "in.bmp" and the temporary directory "temp".
struct PathCase {
    const char* name;
    std::function<BuiltinRequest(const ScratchDir&)> prepare;
    const char* current_dir = nullptr;  // relative to the scratch directory
};

void prepare_source(const ScratchDir& dir) {
    std::filesystem::create_directory(dir.path() / "temp");
    korumi::test::write_file(dir.file("in.bmp"),
                             korumi::test::make_bmp(random_picture(24, 9, 4, 13, 5)));
}

// Relative names are placed in the scratch directory, absolute ones stay as they are. An empty
// name stays empty, which for the temporary directory means the current one. The strings come by
// value because the lambda rewrites them in place.
BuiltinRequest request(const ScratchDir& dir, std::string bmp, std::string mag,
                       std::string temp = "temp") {
    auto in_dir = [&](std::string& path) {
        if (!path.empty() && path[0] != '/') path = dir.file(path);
    };
    in_dir(bmp);
    in_dir(mag);
    in_dir(temp);
    return {bmp, mag, kPreamble, temp};
}

TEST(CallerPaths, PathsThatLeadToATemporaryFileAreRefusedBeforeAnythingChanges) {
    namespace fs = std::filesystem;
    const PathCase cases[] = {
        {"source under a temporary name",
         [](const ScratchDir& d) {
             fs::copy_file(d.file("in.bmp"), d.file("temp/kaprone.flg"));
             return request(d, "temp/kaprone.flg", "low.mag");
         }},
        {"destination under a temporary name",
         [](const ScratchDir& d) { return request(d, "in.bmp", "temp/kaprone.pic"); }},
        {"destination spelt another way",
         [](const ScratchDir& d) { return request(d, "in.bmp", "temp/.././temp/kaprone.fla"); }},
        {"destination in a linked directory",
         [](const ScratchDir& d) {
             fs::create_directory_symlink("temp", d.file("alias"));
             return request(d, "in.bmp", "alias/kaprone.flb");
         }},
        {"temporary directory named through a link",
         [](const ScratchDir& d) {
             fs::create_directory_symlink("temp", d.file("alias"));
             return request(d, "in.bmp", "temp/kaprone.flg", "alias/");
         }},
        {"source a link to a temporary file",
         [](const ScratchDir& d) {
             fs::copy_file(d.file("in.bmp"), d.file("temp/kaprone.pic"));
             fs::create_symlink("temp/kaprone.pic", d.file("link.bmp"));
             return request(d, "link.bmp", "low.mag");
         }},
        {"source a hard link of a temporary file",
         [](const ScratchDir& d) {
             // Both names are equal entries for one file, with no link to resolve; only the
             // identity of the file shows it.
             fs::create_hard_link(d.file("in.bmp"), d.file("temp/kaprone.flb"));
             return request(d, "in.bmp", "low.mag");
         }},
        {"destination a link to a temporary name not made yet",
         [](const ScratchDir& d) {
             // The target does not exist yet, so there is no file to identify: the link's own text
             // has to be followed to the name the run would create.
             fs::create_symlink("temp/kaprone.fla", d.file("out.mag"));
             return request(d, "in.bmp", "out.mag");
         }},
        {"destination through a chain of links",
         [](const ScratchDir& d) {
             // out.mag leads to hop.mag and that to the temporary name; following one link only
             // would end at hop.mag, which is no temporary name.
             fs::create_symlink("hop.mag", d.file("out.mag"));
             fs::create_symlink(d.file("temp/kaprone.pic"), d.file("hop.mag"));
             return request(d, "in.bmp", "out.mag");
         }},
        {"no temporary directory: the current one",
         [](const ScratchDir& d) {
             BuiltinRequest r = request(d, "in.bmp", "low.mag", "");
             // Set after request(), which would have made it absolute. With the process in temp
             // and no temporary directory given, this bare name is the temporary file itself.
             r.mag_path = "kaprone.flb";
             return r;
         },
         "temp"},
    };
    for (const PathCase& c : cases) {
        ScratchDir dir;
        prepare_source(dir);
        const BuiltinRequest req = c.prepare(dir);
        const auto before = snapshot(dir);
        // Declared after dir, so it is destroyed first and the process has left the scratch
        // directory before dir ends.
        std::optional<CurrentDir> cwd;
        if (c.current_dir) cwd.emplace(dir.path() / c.current_dir);
        RecordingView view;
        korumi::FaultPlatform platform;
        // A run that writes its output into its own temporary file would copy that file
        // into itself without end; a bound on the writes ends it as a failure.
        platform.fail_from(korumi::PlatformOp::write, 1000);
        const BuiltinResult r = Builtin_Run(req, view, platform);
        cwd.reset();
        EXPECT_EQ(r.outcome, BuiltinOutcome::failed) << c.name;
        EXPECT_EQ(r.error, korumi::Error::path_is_temp_file)
            << c.name << ": " << korumi::error_text(r.error);
        EXPECT_FALSE(view.started) << c.name;
        // No create and no remove call at all: the paths are judged before the run clears or makes
        // its temporary names.
        EXPECT_EQ(platform.calls(korumi::PlatformOp::create), 0u) << c.name;
        EXPECT_EQ(platform.calls(korumi::PlatformOp::remove), 0u) << c.name;
        EXPECT_EQ(platform.open_files(), 0) << c.name;
        EXPECT_TRUE(snapshot(dir) == before) << c.name;
    }
}

// Names that only resemble the temporary files, and a link planted under a temporary name
// that points at the source, leave the run free to convert.
TEST(CallerPaths, NeighboursOfTheTemporaryNamesStillConvert) {
    namespace fs = std::filesystem;
    const PathCase cases[] = {
        {"source named like a temporary file elsewhere",
         [](const ScratchDir& d) {
             fs::copy_file(d.file("in.bmp"), d.file("kaprone.flg"));
             return request(d, "kaprone.flg", "low.mag");
         }},
        {"destination with another extension",
         [](const ScratchDir& d) { return request(d, "in.bmp", "temp/kaprone.mag"); }},
        {"destination differing in case",
         [](const ScratchDir& d) { return request(d, "in.bmp", "temp/Kaprone.flg"); }},
        {"planted link from a temporary name to the source",
         [](const ScratchDir& d) {
             // The reverse of a source that is a link: here the temporary name is the link. The
             // run has to drop the link and not what it points at, which the unchanged source
             // below confirms.
             fs::create_symlink(d.file("in.bmp"), d.file("temp/kaprone.pic"));
             return request(d, "in.bmp", "low.mag");
         }},
    };
    for (const PathCase& c : cases) {
        ScratchDir dir;
        prepare_source(dir);
        const Bytes source = korumi::test::read_file(dir.file("in.bmp"));
        const BuiltinRequest req = c.prepare(dir);
        RecordingView view;
        korumi::FaultPlatform platform;
        const BuiltinResult r = Builtin_Run(req, view, platform);
        ASSERT_EQ(r.outcome, BuiltinOutcome::completed)
            << c.name << ": " << korumi::error_text(r.error);
        EXPECT_TRUE(korumi::test::read_file(req.mag_path) == library_mag(dir, dir.file("in.bmp")))
            << c.name;
        EXPECT_EQ(korumi::test::read_file(dir.file("in.bmp")), source) << c.name;
        // exists() follows links, and in.bmp is still there, so a planted link left behind would
        // be seen too.
        EXPECT_FALSE(fs::exists(dir.file("temp/kaprone.flg")) ||
                     fs::exists(dir.file("temp/kaprone.pic")))
            << c.name;
    }
}

// ---- temporary files replaced under their names

// Renames `from` over `to` in a child that runs as the user "nobody".
void rename_as_nobody(const std::string& from, const std::string& to) {
    // Looked up before the fork, so the child has only the change of identity and the rename left
    // to do.
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit(): a plain exit would run the test program's exit
    // handlers and flush its copied output buffers a second time.
    if (child == 0) {
        // Groups go first and the user last, because after setuid() the process may no longer
        // change its groups. The chain stops at the first failure, so the rename is not tried
        // under the wrong identity; getuid() confirms that root is gone.
        const bool ok = ::setgroups(0, nullptr) == 0 && ::setgid(nobody->pw_gid) == 0 &&
                        ::setuid(nobody->pw_uid) == 0 && ::getuid() != 0 &&
                        std::rename(from.c_str(), to.c_str()) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waits for the child, so the name is changed by the time the function returns. A failed
    // ASSERT leaves only this function; the caller goes on.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "rename as nobody";
}

// The hook sees the run's file calls and, in the chosen step, puts a foreign file under one
// temporary name or removes the name. The run must notice that the name no longer leads to the
// file it made, fail with temp_file_changed and leave the foreign file alone.
TEST(BuiltinFailure, TemporaryFileReplacedByNameFailsTheRun) {
    namespace fs = std::filesystem;
    enum class Act { replace, replace_as_other_user, remove };
    const struct {
        const char* name;
        int step;
        int opens;  // done at the first file call of the step after this many opens
        Act act;
    } cases[] = {
        {"kaprone.flg", 2, 0, Act::replace},
        {"kaprone.flg", 3, 0, Act::replace},
        {"kaprone.fla", 4, 0, Act::replace},
        {"kaprone.flb", 4, 0, Act::replace},
        {"kaprone.pic", 4, 0, Act::replace},
        {"kaprone.pic", 4, 3, Act::replace},  // while it is being copied
        {"kaprone.pic", 4, 0, Act::replace_as_other_user},
        {"kaprone.flb", 4, 2, Act::remove},
    };
    const Bytes decoy_bytes = korumi::test::random_bytes(5000, 15);
    for (const auto& c : cases) {
        const std::string where = std::string(c.name) + " at step " + std::to_string(c.step) +
                                  " after " + std::to_string(c.opens) + " opens" +
                                  (c.act == Act::replace_as_other_user ? " by another user"
                                   : c.act == Act::remove              ? ", removed"
                                                                       : "");
        // Reported as a failure, not skipped in silence; the other cases still run.
        if (c.act == Act::replace_as_other_user && ::getuid() != 0) {
            ADD_FAILURE() << where << ": needs root to act as another user";
            continue;
        }
        ScratchDir dir;
        const std::string temp = dir.file("temp");
        fs::create_directory(temp);
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::make_bmp(random_picture(120, 40, 8, 14, 40)));
        // A shared directory: anyone may make and rename names in it.
        fs::permissions(dir.path(),
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        // The user "nobody" must pass through the scratch directory, for which execute permission
        // is enough, and needs write permission in temp to rename there.
        fs::permissions(temp, fs::perms::all);
        const std::string decoy = temp + "/decoy";
        const std::string target = temp + "/" + c.name;
        RecordingView view;
        korumi::FaultPlatform platform;
        bool done = false;
        int opens = 0;
        platform.set_hook([&](korumi::PlatformOp op) {
            // steps.size() equals the step number from step_started() on, so calls of other steps
            // are passed over; after the change the hook does nothing more.
            if (done || view.steps.size() != static_cast<std::size_t>(c.step)) return;
            if (opens < c.opens) {
                // With c.opens at 3, three open calls are only counted, and the next call of
                // whatever kind sets off the change.
                if (op == korumi::PlatformOp::open) ++opens;
                return;
            }
            done = true;
            ASSERT_TRUE(fs::exists(target)) << where;
            if (c.act == Act::remove) {
                ASSERT_TRUE(fs::remove(target)) << where;
                return;
            }
            korumi::test::write_file(decoy, decoy_bytes);
            if (c.act == Act::replace_as_other_user) {
                fs::permissions(decoy, fs::perms::all);
                rename_as_nobody(decoy, target);
            } else {
                // rename() swaps the directory entry only: a handle the run has open still reaches
                // its old file, while the name now leads to the decoy.
                ASSERT_EQ(std::rename(decoy.c_str(), target.c_str()), 0) << where;
            }
        });
        const BuiltinResult r =
            Builtin_Run({dir.file("in.bmp"), dir.file("low.mag"), kPreamble, temp}, view, platform);
        // Tells a case whose moment never came apart from a run that missed the change.
        EXPECT_TRUE(done) << where;
        EXPECT_EQ(r.outcome, BuiltinOutcome::failed) << where;
        EXPECT_EQ(r.error, korumi::Error::temp_file_changed)
            << where << ": " << korumi::error_text(r.error);
        // The other program's file stays as it was put there; none of the run's is left.
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(temp)) left.push_back(e.path().filename());
        if (c.act == Act::remove) {
            EXPECT_TRUE(left.empty()) << where << ": " << ::testing::PrintToString(left);
        } else {
            EXPECT_EQ(left, std::vector<std::string>{c.name}) << where;
            EXPECT_TRUE(korumi::test::read_file(target) == decoy_bytes) << where;
        }
        EXPECT_EQ(platform.open_files(), 0) << where;
    }
}

}  // namespace
}  // namespace wkaprone
