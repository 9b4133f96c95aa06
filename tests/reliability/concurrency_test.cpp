// Many threads converting at once. Through the C exports one conversion runs at a time
// and every other caller gets -1 at once; through the C++ API conversions with their own
// temporary directories run side by side. Either way no output is ever corrupted and
// nothing leaks. KORUMI_STRESS_SECONDS (default 1.5) and KORUMI_STRESS_THREADS (default
// 8) set how long and how wide each test runs; tests/reliability/stress runs them longer
// and under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "conversions.hpp"
#include "korumi.h"
#include "korumi/busy_guard.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double stress_seconds() {
    const char* s = std::getenv("KORUMI_STRESS_SECONDS");
    return s && *s ? std::atof(s) : 1.5;
}

int stress_threads() {
    const char* s = std::getenv("KORUMI_STRESS_THREADS");
    return s && *s ? std::max(2, std::atoi(s)) : 8;
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

void report(const char* what, int threads, double seconds, long conversions) {
    std::printf("[  STRESS  ] %s: %d threads x %.1f s, %ld conversions\n", what, threads, seconds,
                conversions);
}

// One picture both ways, with the outputs of a serial run to compare against. The
// picture's pixel data exceed a block, so the encoder goes through "krmipic.tmp".
struct Pair {
    Bytes bmp, mag, decoded;
};

Pair make_pair(const ScratchDir& dir, const std::string& name, unsigned seed) {
    Pair p;
    p.bmp = banded_bmp(192, 180, 8, seed);
    write_file(dir.file(name + ".bmp"), p.bmp);
    Platform platform;
    EXPECT_TRUE(run_conversion(Conversion::encoder,
                               {dir.file(name + ".bmp"), dir.file(name + ".mag"), dir.path()},
                               platform)
                    .ok);
    p.mag = read_file(dir.file(name + ".mag"));
    EXPECT_TRUE(run_conversion(Conversion::decoder,
                               {dir.file(name + ".mag"), dir.file(name + ".out.bmp"), ""}, platform)
                    .ok);
    p.decoded = read_file(dir.file(name + ".out.bmp"));
    return p;
}

TEST(Concurrency, ExportsConvertOneAtATimeAndRefuseTheRest) {
    ScratchDir dir;
    const Pair pair = make_pair(dir, "in", 1);
    // One temporary directory for all: two encodes running at once would mix their
    // "krmipic.tmp" and spoil both outputs.
    fs::create_directory(dir.path() / "shared");
    const std::string shared = dir.file("shared");
    const std::size_t descriptors = open_descriptors();
    const int threads = stress_threads();
    const auto until = Clock::now() + std::chrono::duration<double>(stress_seconds());

    std::atomic<long> converted{0}, refused{0}, corrupted{0}, overlaps{0};
    std::atomic<int> inside{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::string mag = dir.file("out" + std::to_string(t) + ".mag");
            const std::string bmp = dir.file("out" + std::to_string(t) + ".bmp");
            for (long round = 0; Clock::now() < until; ++round) {
                int16_t r;
                bool to_mag = round % 2 == 0;
                if (t % 2 == 0) {
                    r = to_mag ? CNV_TOMAG(dir.file("in.bmp").c_str(), mag.c_str(),
                                           sweep_header_text().c_str(), shared.c_str())
                               : CNV_TOBMP(dir.file("in.mag").c_str(), bmp.c_str());
                } else {
                    // The same gate, with a conversion that counts who is inside.
                    Platform platform;
                    const Result result = run_exclusive(export_gate(), [&] {
                        if (++inside != 1) ++overlaps;
                        const Outcome o = run_conversion(
                            to_mag ? Conversion::encoder : Conversion::decoder,
                            {dir.file(to_mag ? "in.bmp" : "in.mag"), to_mag ? mag : bmp, shared},
                            platform);
                        --inside;
                        return o.ok ? Result() : Error::read_error;
                    });
                    if (platform.open_files() != 0 || platform.live_blocks() != 0) ++corrupted;
                    r = result.ok() ? 0 : (result.error() == Error::busy ? -1 : -2);
                }
                if (r == -1) {
                    ++refused;
                    continue;
                }
                if (r != 0 || read_file(to_mag ? mag : bmp) != (to_mag ? pair.mag : pair.decoded))
                    ++corrupted;
                ++converted;
            }
        });
    }
    for (auto& w : workers) w.join();
    report("C exports", threads, stress_seconds(), converted.load());
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_GT(converted.load(), 0);
    EXPECT_GT(refused.load(), 0);
    EXPECT_FALSE(export_gate().busy());
    EXPECT_TRUE(fs::is_empty(shared));
    EXPECT_EQ(open_descriptors(), descriptors);
}

TEST(Concurrency, ApiConvertsInParallelWithOwnTempDirs) {
    ScratchDir dir;
    const int threads = stress_threads();
    std::vector<Pair> pairs;
    for (int t = 0; t < threads; ++t) {
        pairs.push_back(make_pair(dir, "in" + std::to_string(t), 10 + t));
        fs::create_directory(dir.path() / ("temp" + std::to_string(t)));
    }
    const std::size_t descriptors = open_descriptors();
    const auto until = Clock::now() + std::chrono::duration<double>(stress_seconds());
    std::atomic<long> converted{0}, failed{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            const std::string n = std::to_string(t);
            const Paths encode{dir.file("in" + n + ".bmp"), dir.file("par" + n + ".mag"),
                               dir.file("temp" + n)};
            const Paths decode{dir.file("in" + n + ".mag"), dir.file("par" + n + ".bmp"), ""};
            do {
                Platform platform;
                // All in files, so that every temporary file is in use.
                const bool ok = run_conversion(Conversion::encoder, encode, platform, {0, 0}).ok &&
                                read_file(encode.destination) == pairs[t].mag &&
                                run_conversion(Conversion::decoder, decode, platform).ok &&
                                read_file(decode.destination) == pairs[t].decoded &&
                                platform.open_files() == 0 && platform.live_blocks() == 0 &&
                                fs::is_empty(encode.temp_dir);
                ++(ok ? converted : failed);
            } while (Clock::now() < until);
        });
    }
    for (auto& w : workers) w.join();
    report("C++ API", threads, stress_seconds(), 2 * converted.load());
    EXPECT_EQ(failed.load(), 0);
    EXPECT_GE(converted.load(), threads);
    EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
}  // namespace korumi::test
