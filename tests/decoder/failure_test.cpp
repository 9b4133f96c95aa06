// Failures of the platform during a decode, the one-at-a-time rule of the C export, the
// export itself in libkorumi.so, the command-line tool's tobmp, and the crash files of
// earlier fuzzing runs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "fault_platform.hpp"
#include "korumi.h"
#include "korumi/busy_guard.hpp"
#include "korumi/convert.hpp"
#include "mag_builder.hpp"

namespace korumi {
namespace {

using test::Bytes;
using test::MagFile;
using test::random_bytes;
using test::ScratchDir;

using test::three_lines;
using test::three_lines_by_line;

// A size no real file can have. Zero would not do, because a BMP that was created and never
// written is a separate outcome, expected when the first write fails.
constexpr std::int64_t absent = -1;
constexpr std::int64_t tables = 54 + 1024;  // BMP header and colour table at 256 colours
// Size of the complete picture: three rows of 8 bytes after the tables, so 1078 + 24 = 1102.
constexpr std::int64_t whole = tables + 3 * 8;

// One row of the failure table: which platform call breaks, the reason the decode must report, and
// how much of the BMP must be left behind.
struct FaultCase {
    const char* name;
    // A function rather than a ready file, so the source is built when the case runs and not
    // during static initialisation of the table.
    MagFile (*make)();
    PlatformOp op;
    // Counted from 1 and separately for each kind of call: read 4 is the fourth read, however many
    // seeks or allocations came before it. A change in the decoder's order of calls shifts these
    // numbers.
    std::uint64_t nth;
    Error error;
    std::int64_t bmp_size;  // size of the BMP file afterwards, or absent
};

// Calls in order for a file with a short comment: read 1 magic and names, read 2 the
// comment block, seek 1 and read 3 the header, create 1, write 1 the BMP header, allocate
// 1 to 7, read 4 the palette, write 2 the colour table, seek 2 and read 5 flag_a, seek 3
// and read 6 flag_b, seek 4 and read 7 the pixels (whole sections), then seek 5 and write 3
// the rows, which gather in one block and go out together (line by line, flag_b and the
// pixels are read at the first line instead, each with one seek and one read that takes
// as much as the block holds).
const FaultCase kFaults[] = {
    {"open_source", three_lines, PlatformOp::open, 1, Error::cannot_open_source, absent},
    {"read_magic", three_lines, PlatformOp::read, 1, Error::read_error, absent},
    {"read_comment", three_lines, PlatformOp::read, 2, Error::read_error, absent},
    {"seek_header", three_lines, PlatformOp::seek, 1, Error::seek_error, absent},
    {"read_header", three_lines, PlatformOp::read, 3, Error::read_error, absent},
    {"create_bmp", three_lines, PlatformOp::create, 1, Error::cannot_create_destination, absent},
    {"write_bmp_header", three_lines, PlatformOp::write, 1, Error::write_error, 0},
    {"allocate_window", three_lines, PlatformOp::allocate, 1, Error::out_of_memory, 54},
    {"allocate_palette", three_lines, PlatformOp::allocate, 7, Error::out_of_memory, 54},
    {"read_palette", three_lines, PlatformOp::read, 4, Error::read_error, 54},
    {"write_colour_table", three_lines, PlatformOp::write, 2, Error::write_error, 54},
    {"read_flag_a", three_lines, PlatformOp::read, 5, Error::read_error, tables},
    {"seek_flag_a", three_lines, PlatformOp::seek, 2, Error::seek_error, tables},
    {"read_flag_b", three_lines, PlatformOp::read, 6, Error::read_error, tables},
    {"read_pixels", three_lines, PlatformOp::read, 7, Error::read_error, tables},
    {"write_rows", three_lines, PlatformOp::write, 3, Error::write_error, tables},
    {"seek_rows", three_lines, PlatformOp::seek, 5, Error::seek_error, tables},
    {"read_flag_b_of_line_0", three_lines_by_line, PlatformOp::read, 6, Error::read_error, tables},
    {"read_pixels_of_line_0", three_lines_by_line, PlatformOp::read, 7, Error::read_error, tables},
};

class PlatformFailures : public ::testing::TestWithParam<FaultCase> {};

// Decodes the same source twice, first on the default platform for a reference and then with one
// call made to fail, and compares what the second run left on disk with the start of the first.
TEST_P(PlatformFailures, GiveTheirReasonAndLeaveTheBmpAsFarAsWritten) {
    const FaultCase& c = GetParam();
    ScratchDir dir;
    test::write_file(dir.file("in.mag"), c.make().bytes());
    ASSERT_TRUE(decode_bmp({dir.file("in.mag"), dir.file("good.bmp")}).ok());
    const Bytes good = test::read_file(dir.file("good.bmp"));

    // Created after the reference decode, so that run's calls do not use up the count towards nth.
    FaultPlatform platform;
    platform.fail_nth(c.op, c.nth);
    EXPECT_EQ(decode_bmp({dir.file("in.mag"), dir.file("out.bmp")}, {&platform}).error(), c.error);
    // An early return must still close the source and any destination already open, and free
    // whatever was allocated up to that point.
    EXPECT_EQ(platform.open_files(), 0);
    EXPECT_EQ(platform.live_blocks(), 0);
    // These cases fail before or at the create call, so there must be no file, not even an empty
    // one.
    if (c.bmp_size == absent) {
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
        return;
    }
    const Bytes out = test::read_file(dir.file("out.bmp"));
    // Stops the test on a wrong size, which also keeps the index into the reference below within
    // bounds: the table's largest size is 1078 and the reference has 1102 bytes.
    ASSERT_EQ(static_cast<std::int64_t>(out.size()), c.bmp_size);
    // What was written is what a whole decode writes there; rows not yet written are 0.
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool row_written = i < tables || i >= static_cast<std::size_t>(whole) - 8 * 1;
        if (row_written) {
            ASSERT_EQ(out[i], good[i]) << "byte " << i;
        }
    }
}

// The third argument names each case after its table row, so names must be unique and use only
// letters, digits and underscores. The Table prefix also keeps this suite apart from the plain
// tests below that share the name PlatformFailures.
INSTANTIATE_TEST_SUITE_P(Table, PlatformFailures, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PlatformFailures, RowsWrittenBeforeAFailedWriteStayInPlace) {
    // 3,852 bytes a row: the row block holds 17 rows, so 40 rows go out in three writes,
    // the bottom of the picture (the end of the file) first.
    ScratchDir dir;
    // The fixed seed gives the same picture on every run.
    std::mt19937 rng(5);
    const test::Picture p = test::make_picture(3852, 40, 8, [&](int, int) { return rng() % 3; });
    test::write_file(dir.file("in.bmp"), test::make_bmp(p));
    ASSERT_TRUE(encode_mag({dir.file("in.bmp"), dir.file("in.mag"),
                            build_header_text({"PC98", "ROWS", ""}), dir.path()})
                    .ok());
    const Result decoded = decode_bmp({dir.file("in.mag"), dir.file("good.bmp")});
    ASSERT_TRUE(decoded.ok()) << decoded.text();
    const Bytes good = test::read_file(dir.file("good.bmp"));
    // The width is a multiple of 4 (3852 = 4 * 963), so a row needs no padding and the stride
    // equals the width.
    const std::size_t rows_start = 54 + 1024, stride = 3852;

    FaultPlatform platform;
    platform.fail_nth(PlatformOp::write, 4);  // header, colour table, rows 0-16, rows 17-33
    EXPECT_EQ(decode_bmp({dir.file("in.mag"), dir.file("out.bmp")}, {&platform}).error(),
              Error::write_error);
    const Bytes out = test::read_file(dir.file("out.bmp"));
    // The size is already complete although only 17 of 40 rows were written, because the first
    // batch ends at the end of the file.
    ASSERT_EQ(out.size(), good.size());
    // A BMP stores its bottom row last but is filled from there, so the batch that went out first
    // starts 23 rows in: 1078 + 23 * 3852 = 89674, and runs to the end at 155158.
    const std::size_t first_batch = rows_start + (40 - 17) * stride;  // where line 0..16 went
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + rows_start, good.begin()));
    EXPECT_TRUE(std::equal(out.begin() + first_batch, out.end(), good.begin() + first_batch));
    // Nothing wrote the 23 rows between the colour table and the first batch; seeking past the end
    // and writing there leaves a gap that reads as zeros.
    EXPECT_TRUE(std::all_of(out.begin() + rows_start, out.begin() + first_batch,
                            [](std::uint8_t b) { return b == 0; }));
}

TEST(PlatformFailures, DestinationInAMissingDirectoryClosesTheSource) {
    ScratchDir dir;
    test::write_file(dir.file("in.mag"), three_lines().bytes());
    // No fault is set here. The error comes from the real file system, and the platform only
    // counts what stays open.
    FaultPlatform platform;
    EXPECT_EQ(
        decode_bmp({dir.file("in.mag"), dir.file("no/such/dir/out.bmp")}, {&platform}).error(),
        Error::cannot_create_destination);
    EXPECT_EQ(platform.open_files(), 0);
    EXPECT_EQ(decode_bmp({dir.file("missing.mag"), dir.file("out.bmp")}).error(),
              Error::cannot_open_source);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
}

// Opening /dev/full succeeds and each write to it fails for lack of space, so this checks a real
// write error instead of an injected one.
TEST(PlatformFailures, DestinationThatFailsEveryWriteIsAnError) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ScratchDir dir;
    test::write_file(dir.file("in.mag"), three_lines().bytes());
    EXPECT_EQ(decode_bmp({dir.file("in.mag"), "/dev/full"}).error(), Error::write_error);
}

// ---- the one-at-a-time rule

TEST(BusyGate, ExportRefusesWhileTheGateIsHeld) {
    ScratchDir dir;
    test::write_file(dir.file("in.mag"), three_lines().bytes());
    {
        // Held by the same thread that calls the export, so the export has to return at once;
        // waiting for the gate would hang the test.
        BusyGuard running(export_gate());
        ASSERT_TRUE(running.owned());
        EXPECT_EQ(CNV_TOBMP(dir.file("in.mag").c_str(), dir.file("out.bmp").c_str()), -1);
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    }
    // The guard's scope has ended and the gate is free. The same call now succeeds, which shows
    // that the gate caused the -1 above.
    EXPECT_EQ(CNV_TOBMP(dir.file("in.mag").c_str(), dir.file("out.bmp").c_str()), 0);
    EXPECT_EQ(CNV_TOBMP(nullptr, dir.file("out.bmp").c_str()), -1);
    EXPECT_EQ(CNV_TOBMP(dir.file("in.mag").c_str(), nullptr), -1);
}

TEST(BusyGate, DecodeIsRefusedWhileAnEncodeRunsWhichThenFinishes) {
    ScratchDir dir;
    test::write_file(dir.file("in.mag"), three_lines().bytes());
    test::write_file(dir.file("in.bmp"), test::make_bmp(test::make_picture(
                                             16, 16, 8, [](int x, int y) { return x ^ y; })));
    // Both flags are shared between the threads: the encoder sets started from inside its first
    // platform call, then spins there until the main thread sets release.
    std::atomic<bool> started{false}, release{false};
    FaultPlatform slow;
    slow.set_hook([&](PlatformOp) {
        started = true;
        while (!release) std::this_thread::yield();
    });
    // Starts as a failure, so the check at the end passes only if the encode really ran and stored
    // its result.
    Result encoded = Error::busy;
    std::thread encoder([&] {
        encoded = run_exclusive(export_gate(), [&] {
            return encode_mag({dir.file("in.bmp"), dir.file("out.mag"),
                               build_header_text({"TEST", "BUSY", ""}), dir.path()},
                              {&slow, {}});
        });
    });
    while (!started) std::this_thread::yield();
    // The encoder is stopped inside run_exclusive, so the gate is certainly held. Checks up to the
    // join must be EXPECT: an ASSERT would return with the thread still joinable, which ends the
    // program.
    EXPECT_EQ(CNV_TOBMP(dir.file("in.mag").c_str(), dir.file("out.bmp").c_str()), -1);
    release = true;
    // The result is a plain variable, so it may be read only after the join; release must come
    // first or the join would never return.
    encoder.join();
    EXPECT_TRUE(encoded.ok()) << encoded.text();
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bmp")));
    // Decoding the encoder's own output shows both that the gate was released and that the paused
    // encode left a usable file.
    EXPECT_EQ(CNV_TOBMP(dir.file("out.mag").c_str(), dir.file("out.bmp").c_str()), 0);
}

// ---- the shared library

TEST(SharedLibrary, ExportsCnvTobmpWithCLinkage) {
    // RTLD_NOW makes unresolved symbols fail here instead of at the first call. RTLD_LOCAL keeps
    // the library's symbols out of general lookup, as this program already has a CNV_TOBMP of its
    // own.
    void* library = ::dlopen(KORUMI_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    using Tobmp = int16_t (*)(const char*, const char*);
    // The plain name is found only if the export is unmangled. The cast checks nothing, so Tobmp
    // must be kept in step with the declaration of the export.
    auto tobmp = reinterpret_cast<Tobmp>(::dlsym(library, "CNV_TOBMP"));
    ASSERT_NE(tobmp, nullptr);
    ScratchDir dir;
    test::write_file(dir.file("in.mag"), three_lines().bytes());
    EXPECT_EQ(tobmp(dir.file("in.mag").c_str(), dir.file("out.bmp").c_str()), 0);
    // The BMP just written serves as a source that is not a MAG file.
    EXPECT_EQ(tobmp(dir.file("out.bmp").c_str(), dir.file("again.bmp").c_str()), -1);
    ASSERT_TRUE(decode_bmp({dir.file("in.mag"), dir.file("here.bmp")}).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), test::read_file(dir.file("here.bmp")));
    ::dlclose(library);
}

// ---- the command-line tool

struct ToolRun {
    // Exit code, or -1 if the command could not be started or did not exit normally.
    int status;
    std::string output;
};

// Runs a command through the shell and collects its output. The text is split by the shell, so the
// paths in it must hold no spaces or special characters.
ToolRun run_tool(const std::string& command) {
    ToolRun r{-1, {}};
    // popen passes on standard output only; the redirection brings in the error messages too.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) r.output += buffer;
    // Called after the output has been read to its end. It waits for the process and returns a
    // wait status, from which the exit code has to be extracted.
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(CommandLine, TobmpDecodesAndNamesTheFileOfAFailure) {
    ScratchDir dir;
    const std::string tool = KORUMI_CLI;
    test::write_file(dir.file("in.mag"), three_lines().bytes());
    const ToolRun ok = run_tool(tool + " tobmp " + dir.file("in.mag") + " " + dir.file("out.bmp"));
    EXPECT_EQ(ok.status, 0) << ok.output;
    ASSERT_TRUE(decode_bmp({dir.file("in.mag"), dir.file("here.bmp")}).ok());
    EXPECT_EQ(test::read_file(dir.file("out.bmp")), test::read_file(dir.file("here.bmp")));

    // Uses the BMP from the first run as a source, so that run has to come first. The message must
    // name the source here and the destination in the next case.
    const ToolRun not_mag =
        run_tool(tool + " tobmp " + dir.file("out.bmp") + " " + dir.file("x.bmp"));
    EXPECT_EQ(not_mag.status, 1);
    EXPECT_EQ(not_mag.output, "korumi: " + dir.file("out.bmp") + ": not a MAG file\n");
    const ToolRun no_dir =
        run_tool(tool + " tobmp " + dir.file("in.mag") + " " + dir.file("no/x.bmp"));
    EXPECT_EQ(no_dir.status, 1);
    // Compared in full, including the system's own error text, which follows the reason when a
    // system call failed.
    EXPECT_EQ(no_dir.output,
              "korumi: " + dir.file("no/x.bmp") +
                  ": cannot create the destination file: No such file or directory\n");
    const ToolRun usage = run_tool(tool + " tobmp");
    EXPECT_EQ(usage.status, 2);
    EXPECT_NE(run_tool(tool + " --help").output.find("korumi tobmp MAG BMP"), std::string::npos);
}

// ---- crash files of earlier fuzzing runs

TEST(Crashers, EveryFileIsHandledAndReleasesEverything) {
    const std::filesystem::path crashers = test::data_file("crashers");
    // Stops here if the directory is missing, because the iterator below would throw.
    ASSERT_TRUE(std::filesystem::is_directory(crashers));
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(crashers)) {
        const std::string name = entry.path().filename();
        if (name == "README.md") continue;
        // The other fuzz targets' files are replayed by tests/reliability.
        if (name.starts_with("round_trip_") || name.starts_with("settings_") ||
            name.starts_with("cli_args_") || name.starts_with("memory_"))
            continue;
        // Fresh for each file, so leftovers and open counts of one crash file cannot affect the
        // next.
        ScratchDir dir;
        FaultPlatform platform;
        if (name.starts_with("decode_")) {
            (void)decode_bmp({entry.path(), dir.file("out.bmp")}, {&platform});
        } else if (name.starts_with("encode_")) {
            (void)encode_mag({entry.path(), dir.file("out.mag"),
                              build_header_text({"TEST", "CRASHERS", ""}), dir.path()},
                             {&platform, {}});
        } else {
            // An unknown prefix is reported instead of passed over, so a misnamed crash file
            // cannot go untested; the loop still carries on with the rest.
            ADD_FAILURE() << "unknown crash file " << name;
        }
        // The result itself is ignored, as a damaged file may decode or be refused. What counts is
        // that the call returns and holds on to nothing.
        EXPECT_EQ(platform.open_files(), 0) << name;
        EXPECT_EQ(platform.live_blocks(), 0) << name;
        ++files;
    }
    // Guards against a pass with nothing replayed, for instance when only skipped files are
    // present.
    EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace korumi
