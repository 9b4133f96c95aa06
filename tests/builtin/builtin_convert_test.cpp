// The low-speed converter against the library's encoder, its own rules, its progress and
// its temporary files.
#include "builtin_convert.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "reference_mag.hpp"
#include "test_support.hpp"

namespace wkaprone {
namespace {

using korumi::test::Bytes;
using korumi::test::Picture;
using korumi::test::ScratchDir;

const std::string kPreamble = korumi::build_header_text({"PC98", "ABC", ""});

// Records what the window would show.
struct RecordingView : BuiltinView {
    bool started = false;
    std::vector<std::string> steps;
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

BuiltinResult run_builtin(const ScratchDir& dir, const std::string& bmp, RecordingView& view,
                          korumi::Platform& platform) {
    return Builtin_Run({bmp, dir.file("low.mag"), kPreamble, dir.path().string()}, view, platform);
}

BuiltinResult run_builtin(const ScratchDir& dir, const std::string& bmp) {
    RecordingView view;
    korumi::Platform platform;
    return run_builtin(dir, bmp, view, platform);
}

Bytes library_mag(const ScratchDir& dir, const std::string& bmp) {
    const korumi::Result r =
        korumi::encode_mag({bmp, dir.file("high.mag"), kPreamble, dir.path().string()});
    EXPECT_TRUE(r.ok()) << r.text();
    return korumi::test::read_file(dir.file("high.mag"));
}

bool temp_files_left(const ScratchDir& dir) {
    for (const auto& name : dir.entries()) {
        if (name.starts_with("kaprone.")) return true;
    }
    return false;
}

Picture random_picture(int width, int height, unsigned bits, unsigned seed, int levels) {
    std::mt19937 rng(seed);
    return korumi::test::make_picture(width, height, bits, [&](int x, int y) {
        return (y % 9 < 3) ? (x / 3) % levels : static_cast<int>(rng() % levels);
    });
}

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
                             std::string n = info.param.substr(0, info.param.find('.'));
                             return n;
                         });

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
    const Bytes expected = korumi::test::reference_mag(p, kPreamble);
    p.size_image = 4000;  // 400 bytes a row claimed, but the rows are 100 bytes apart
    korumi::test::write_file(dir.file("in.bmp"), korumi::test::make_bmp(p));
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")), expected);
}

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
        EXPECT_EQ(Bytes(mag.begin() + top + h.flag_a_offset, mag.begin() + top + h.flag_b_offset),
                  (Bytes{0xFF, 0x80}));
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
        EXPECT_EQ(h.flag_b_size, 0u);
        EXPECT_EQ(h.flag_b_offset, h.pixel_offset);
        EXPECT_EQ(Bytes(mag.begin() + top + h.flag_a_offset, mag.begin() + top + h.flag_b_offset),
                  (Bytes{0x00, 0x00}));
    }
}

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
    auto with_field = [](std::size_t offset, std::uint32_t value, int bytes) {
        Bytes bmp = korumi::test::make_bmp(random_picture(8, 4, 8, 6, 4));
        for (int i = 0; i < bytes; ++i)
            bmp[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bmp;
    };
    const struct {
        const char* name;
        Bytes bmp;
        BuiltinOutcome outcome;
    } cases[] = {
        {"24 bits", korumi::test::read_file(korumi::test::data_file("rose_70x46_24bit.bmp")),
         BuiltinOutcome::cannot_convert},
        {"1 bit", korumi::test::read_file(korumi::test::data_file("logo_64x48_1bit.bmp")),
         BuiltinOutcome::cannot_convert},
        {"16 bits", with_field(28, 16, 2), BuiltinOutcome::cannot_convert},
        {"RLE", korumi::test::read_file(korumi::test::data_file("rose_70x46_rle8.bmp")),
         BuiltinOutcome::cannot_convert},
        {"width above 32767", with_field(18, 32768, 4), BuiltinOutcome::cannot_convert},
        {"top line first", with_field(22, static_cast<std::uint32_t>(-4), 4),
         BuiltinOutcome::cannot_convert},
        {"signature", with_field(0, 'X' | 'Y' << 8, 2), BuiltinOutcome::not_bmp},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"), c.bmp);
        korumi::test::write_file(dir.file("low.mag"), {7, 7});
        RecordingView view;
        korumi::Platform platform;
        EXPECT_EQ(run_builtin(dir, dir.file("in.bmp"), view, platform).outcome, c.outcome)
            << c.name;
        EXPECT_FALSE(view.started) << c.name;
        EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")), (Bytes{7, 7})) << c.name;
        EXPECT_FALSE(temp_files_left(dir)) << c.name;
        EXPECT_EQ(platform.open_files(), 0) << c.name;
    }
}

// ---- progress

TEST(Progress, EveryStepIsNamedAndReachesTheWhole) {
    for (int height : {1, 2, 40}) {
        ScratchDir dir;
        korumi::test::write_file(dir.file("in.bmp"),
                                 korumi::test::make_bmp(random_picture(90, height, 8, 7, 5)));
        RecordingView view;
        korumi::Platform platform;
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
    ScratchDir dir;
    korumi::test::write_file(dir.file("in.bmp"),
                             korumi::test::make_bmp(random_picture(16, 4, 8, 8, 4)));
    RecordingView view;
    korumi::Platform platform;
    const BuiltinResult r = Builtin_Run(
        {dir.file("in.bmp"), dir.file("missing/out.mag"), kPreamble, dir.path().string()}, view,
        platform);
    EXPECT_EQ(r.outcome, BuiltinOutcome::failed);
    EXPECT_EQ(r.error, korumi::Error::cannot_create_destination);
    EXPECT_FALSE(temp_files_left(dir));
}

TEST(BuiltinFailure, PlantedTemporaryNameIsNeverWrittenThrough) {
    ScratchDir dir;
    korumi::test::write_file(dir.file("in.bmp"),
                             korumi::test::make_bmp(random_picture(16, 4, 8, 8, 4)));
    korumi::test::write_file(dir.file("victim"), {1, 2, 3});
    std::filesystem::create_symlink(dir.file("victim"), dir.file("kaprone.flg"));
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    EXPECT_EQ(korumi::test::read_file(dir.file("victim")), (Bytes{1, 2, 3}));
}

TEST(BuiltinFailure, EveryFailingFileCallCleansUp) {
    ScratchDir dir;
    korumi::test::write_file(dir.file("in.bmp"),
                             korumi::test::make_bmp(random_picture(40, 12, 4, 9, 3)));
    const Bytes source = korumi::test::read_file(dir.file("in.bmp"));
    RecordingView clean_view;
    korumi::Platform clean;
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp"), clean_view, clean).outcome,
              BuiltinOutcome::completed);
    const Bytes expected = korumi::test::read_file(dir.file("low.mag"));
    int points = 0;
    for (korumi::PlatformOp op :
         {korumi::PlatformOp::open, korumi::PlatformOp::create, korumi::PlatformOp::read,
          korumi::PlatformOp::write, korumi::PlatformOp::seek, korumi::PlatformOp::remove}) {
        for (std::uint64_t n = 1; n <= clean.calls(op); ++n, ++points) {
            RecordingView view;
            korumi::Platform faulty;
            faulty.fail_nth(op, n);
            const BuiltinResult r = run_builtin(dir, dir.file("in.bmp"), view, faulty);
            const std::string where =
                std::string(korumi::platform_op_name(op)) + " #" + std::to_string(n);
            if (op == korumi::PlatformOp::remove && n > 4) {
                // The removals at the end cannot fail a run that is complete.
                EXPECT_EQ(r.outcome, BuiltinOutcome::completed) << where;
                continue;
            }
            EXPECT_EQ(r.outcome, BuiltinOutcome::failed) << where;
            EXPECT_EQ(faulty.open_files(), 0) << where;
            EXPECT_FALSE(temp_files_left(dir)) << where;
            EXPECT_EQ(korumi::test::read_file(dir.file("in.bmp")), source) << where;
        }
    }
    EXPECT_GT(points, 20);
    ASSERT_EQ(run_builtin(dir, dir.file("in.bmp")).outcome, BuiltinOutcome::completed);
    EXPECT_EQ(korumi::test::read_file(dir.file("low.mag")), expected);
}

}  // namespace
}  // namespace wkaprone
