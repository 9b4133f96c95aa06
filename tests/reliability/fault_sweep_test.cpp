// Every call of every platform operation failing in turn, in each storage and read mode of
// the library and in the built-in converter. After each failure: the result says so, no
// file or block is left open, no temporary file remains, the busy flag is clear, the
// source is unchanged, an existing destination is unchanged when the failure came before
// it was created, and the next conversion succeeds with the bytes of a clean run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "conversions.hpp"
#include "fault_platform.hpp"
#include "korumi.h"
#include "korumi/busy_guard.hpp"
#include "mag_builder.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

constexpr std::array<PlatformOp, platform_op_count> all_ops = {
    PlatformOp::open, PlatformOp::create,   PlatformOp::read,  PlatformOp::write,
    PlatformOp::seek, PlatformOp::allocate, PlatformOp::remove};

const Bytes old_destination = {'o', 'l', 'd', ' ', 'o', 'u', 't'};

struct SweepCase {
    const char* name;
    Conversion kind;
    StorageThresholds thresholds;
    Bytes (*source)();
};

Bytes small_bmp() {
    return banded_bmp(64, 40, 8, 1);
}
Bytes small_4bit_bmp() {
    return banded_bmp(40, 12, 4, 2);
}
Bytes whole_mag() {
    return mag_of(small_bmp());
}
// Noise enough that the pixel data exceed a block: the decoder reads it line by line.
Bytes by_line_mag() {
    const Bytes mag = mag_of(noise_bmp(192, 180, 3));
    const MagHeader h = MagHeader::from_bytes(&mag[sweep_header_text().size() + 1]);
    EXPECT_GT(h.pixel_size, in_memory_limit);
    return mag;
}

// The pictures of the encoder's, the decoder's and the built-in converter's own sweeps
// of earlier days, kept as rows here.
Bytes random_40x30_8bit() {
    return make_bmp(random_picture(40, 30, 8, 11, 3));
}
Bytes random_181x181_8bit() {
    return make_bmp(random_picture(181, 181, 8, 11, 3));
}
Bytes random_640x60_4bit() {
    return make_bmp(random_picture(640, 60, 4, 11, 3));
}
Bytes striped_40x12_4bit() {
    return make_bmp(striped_random_picture(40, 12, 4, 9, 3));
}
Bytes three_lines_mag() {
    return three_lines().bytes();
}
Bytes three_lines_by_line_mag() {
    return three_lines_by_line().bytes();
}

const SweepCase sweep_cases[] = {
    {"encoder_in_memory", Conversion::encoder, {}, small_bmp},
    {"encoder_pixels_in_file", Conversion::encoder, {0, in_memory_limit}, small_bmp},
    {"encoder_all_in_files", Conversion::encoder, {0, 0}, small_bmp},
    {"decoder_whole", Conversion::decoder, {}, whole_mag},
    {"decoder_by_line", Conversion::decoder, {}, by_line_mag},
    {"builtin", Conversion::builtin, {}, small_4bit_bmp},
    {"encoder_random_40x30", Conversion::encoder, {}, random_40x30_8bit},
    {"encoder_random_181x181", Conversion::encoder, {}, random_181x181_8bit},
    {"encoder_random_640x60_4bit", Conversion::encoder, {}, random_640x60_4bit},
    {"builtin_striped_40x12_4bit", Conversion::builtin, {}, striped_40x12_4bit},
    {"decoder_three_lines", Conversion::decoder, {}, three_lines_mag},
    {"decoder_three_lines_by_line", Conversion::decoder, {}, three_lines_by_line_mag},
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << c.name;
}

// The scratch directory of one case: the source, the destination and a temporary
// directory of their own.
class SweepFiles {
public:
    explicit SweepFiles(const SweepCase& c) : case_(c) {
        fs::create_directory(dir_.path() / "temp");
        const bool to_bmp = c.kind == Conversion::decoder;
        paths_ = {dir_.file(to_bmp ? "in.mag" : "in.bmp"),
                  dir_.file(to_bmp ? "out.bmp" : "out.mag"), dir_.file("temp")};
        write_file(paths_.source, c.source());
        source_hash_ = file_hash(paths_.source);
    }

    const Paths& paths() const { return paths_; }
    std::uint64_t source_hash() const { return source_hash_; }
    Outcome run(Platform& platform) const {
        return run_conversion(case_.kind, paths_, platform, case_.thresholds);
    }
    void put_old_destination() const { write_file(paths_.destination, old_destination); }
    bool destination_is_old() const {
        std::error_code ec;
        return fs::file_size(paths_.destination, ec) == old_destination.size() && !ec &&
               read_file(paths_.destination) == old_destination;
    }
    // Anything but the three names: a temporary file of the library or the built-in
    // converter, or an output written elsewhere.
    bool only_the_expected_files() const {
        return fs::is_empty(paths_.temp_dir) && dir_.entries().size() == 3;
    }

private:
    const SweepCase& case_;
    ScratchDir dir_;
    Paths paths_;
    std::uint64_t source_hash_ = 0;
};

// A clean run, recorded: the position of every call in the sequence of all calls, and the
// first position at which the old destination is gone.
struct CleanRun {
    std::array<std::vector<std::uint64_t>, platform_op_count> positions;
    // What each call was on, and the name of a fault at it: "read of in.bmp, 2 of 3".
    std::array<std::vector<std::string>, platform_op_count> subjects;
    std::string fault_name(PlatformOp op, std::uint64_t n) const {
        const auto& on = subjects[static_cast<std::size_t>(op)];
        const std::string& subject = on[n - 1];
        const auto of = std::count(on.begin(), on.end(), subject);
        const auto at =
            std::count(on.begin(), on.begin() + static_cast<std::ptrdiff_t>(n), subject);
        return std::string(platform_op_name(op)) + " of " + subject + ", " + std::to_string(at) +
               " of " + std::to_string(of);
    }
    std::uint64_t destination_changed_at = UINT64_MAX;
    Bytes output;
};

CleanRun record_clean_run(const SweepFiles& files) {
    CleanRun clean;
    files.put_old_destination();
    std::uint64_t position = 0;
    FaultPlatform platform;
    platform.set_call_hook([&](PlatformOp op, std::string_view subject) {
        // The hook runs before each call: a destination changed now was changed by the
        // call before this one.
        if (clean.destination_changed_at == UINT64_MAX && !files.destination_is_old())
            clean.destination_changed_at = position - 1;
        clean.positions[static_cast<std::size_t>(op)].push_back(position++);
        clean.subjects[static_cast<std::size_t>(op)].emplace_back(subject);
    });
    const Outcome r = files.run(platform);
    EXPECT_TRUE(r.ok) << r.reason;
    if (clean.destination_changed_at == UINT64_MAX) clean.destination_changed_at = position - 1;
    clean.output = read_file(files.paths().destination);
    return clean;
}

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, EveryFailingCallLeavesNothingBehindAndTheNextCallConverts) {
    const SweepFiles files(GetParam());
    const CleanRun clean = record_clean_run(files);
    ASSERT_FALSE(clean.output.empty());
    std::uint64_t points = 0;
    for (const PlatformOp op : all_ops) {
        const auto& positions = clean.positions[static_cast<std::size_t>(op)];
        for (std::uint64_t n = 1; n <= positions.size(); ++n, ++points) {
            const std::string where = clean.fault_name(op, n);
            files.put_old_destination();
            FaultPlatform faulty;
            faulty.fail_nth(op, n);
            Outcome r;
            (void)run_exclusive(export_gate(), [&] {
                r = files.run(faulty);
                return Result();
            });
            if (op == PlatformOp::remove && r.ok) {
                // A removal is tried twice: one failing call is absorbed, and then the run
                // must be as complete and as clean as any other.
                EXPECT_EQ(read_file(files.paths().destination), clean.output) << where;
            } else {
                EXPECT_FALSE(r.ok) << where;
            }
            EXPECT_EQ(faulty.open_files(), 0) << where;
            EXPECT_EQ(faulty.live_blocks(), 0) << where;
            EXPECT_TRUE(files.only_the_expected_files()) << where;
            EXPECT_FALSE(export_gate().busy()) << where;
            EXPECT_EQ(file_hash(files.paths().source), files.source_hash()) << where;
            if (positions[n - 1] <= clean.destination_changed_at) {
                EXPECT_TRUE(files.destination_is_old()) << where << ": " << r.reason;
            }

            FaultPlatform next;
            const Outcome again = files.run(next);
            ASSERT_TRUE(again.ok) << where << ": " << again.reason;
            ASSERT_EQ(read_file(files.paths().destination), clean.output) << where;
        }
    }
    // Every operation the conversion uses is swept.
    EXPECT_GT(points, 10u);
    RecordProperty("fault_points", static_cast<int>(points));
    std::printf("[  SWEPT   ] %s: %llu fault points\n", GetParam().name,
                static_cast<unsigned long long>(points));
}

INSTANTIATE_TEST_SUITE_P(Modes, FaultSweep, ::testing::ValuesIn(sweep_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- removals that keep failing

struct StuckCase {
    const char* name;
    Conversion kind;
    StorageThresholds thresholds;
    Bytes (*source)();
    std::vector<std::string> temp_names;  // what stays when no removal succeeds
};

void PrintTo(const StuckCase& c, std::ostream* os) {
    *os << c.name;
}

class StuckRemoval : public ::testing::TestWithParam<StuckCase> {};

// A temporary file that cannot be removed, even at the second try, turns a conversion
// that was complete into a failure that says so; the next conversion takes the names
// over again and removes them.
TEST_P(StuckRemoval, FailsTheConversionAndTheNextOneCleansUp) {
    const StuckCase& c = GetParam();
    const SweepCase sweep{c.name, c.kind, c.thresholds, c.source};
    const SweepFiles files(sweep);
    FaultPlatform counting;
    ASSERT_TRUE(files.run(counting).ok);
    const std::uint64_t removals = counting.calls(PlatformOp::remove);
    // The removals at the end of the run are the last ones.
    const std::uint64_t first_final = removals - c.temp_names.size() + 1;

    FaultPlatform stuck;
    stuck.fail_from(PlatformOp::remove, first_final);
    const Outcome r = files.run(stuck);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.reason.find(error_text(Error::temp_file_left)), std::string::npos) << r.reason;
    EXPECT_EQ(stuck.open_files(), 0);
    EXPECT_EQ(stuck.calls(PlatformOp::remove), removals + c.temp_names.size());
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(files.paths().temp_dir))
        left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.temp_names);

    FaultPlatform next;
    ASSERT_TRUE(files.run(next).ok);
    EXPECT_TRUE(files.only_the_expected_files());
}

INSTANTIATE_TEST_SUITE_P(Conversions, StuckRemoval,
                         ::testing::Values(StuckCase{"encoder_all_in_files",
                                                     Conversion::encoder,
                                                     {0, 0},
                                                     small_bmp,
                                                     {"krmiflg.tmp", "krmimap.tmp", "krmipic.tmp"}},
                                           StuckCase{"builtin",
                                                     Conversion::builtin,
                                                     {},
                                                     small_4bit_bmp,
                                                     {"kaprone.fla", "kaprone.flb", "kaprone.flg",
                                                      "kaprone.pic"}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korumi::test
