/*
 * Runs an encode, a decode or the builtin converter through one call and reduces each to a success
 * flag with a reason, so a test can treat the three alike. It also makes BMP inputs from seeded
 * random numbers, which lets a test repeat a conversion on the same bytes and compare the outputs.
 * All encodes here share one header text, since that text becomes part of the MAG file.
 */
#include "conversions.hpp"

#include <gtest/gtest.h>

#include <random>

#include "builtin_convert.hpp"

namespace korumi::test {
namespace {

struct SilentView : wkaprone::BuiltinView {
    void converting() override {}
    void step_started(int, std::string_view) override {}
    void progress(double) override {}
    void pump() override {}
};

const char* builtin_outcome_name(wkaprone::BuiltinOutcome outcome) {
    switch (outcome) {
        case wkaprone::BuiltinOutcome::completed:
            return "completed";
        case wkaprone::BuiltinOutcome::not_bmp:
            return "not a BMP file";
        case wkaprone::BuiltinOutcome::cannot_convert:
            return "cannot convert";
        case wkaprone::BuiltinOutcome::failed:
            return "failed";
        case wkaprone::BuiltinOutcome::interrupted:
            return "interrupted";
    }
    // Reached only by a value outside the cases above; with no default label, a compiler can warn
    // when a new outcome is not handled.
    return "?";
}

}  // namespace

const std::string& sweep_header_text() {
    // A function-local static is initialised once even when several threads make the first call
    // together, and the reference stays valid afterwards.
    static const std::string text = build_header_text({"PC98", "SWEEP", "reliability"});
    return text;
}

// The thresholds reach the encoder only; the other two kinds ignore them.
Outcome run_conversion(Conversion kind, const Paths& paths, Platform& platform,
                       StorageThresholds thresholds) {
    Result r;
    switch (kind) {
        case Conversion::encoder:
            r = encode_mag({paths.source, paths.destination, sweep_header_text(), paths.temp_dir},
                           {&platform}, thresholds);
            break;
        case Conversion::decoder:
            r = decode_bmp({paths.source, paths.destination}, {&platform});
            break;
        case Conversion::builtin: {
            SilentView view;
            const wkaprone::BuiltinResult b = wkaprone::Builtin_Run(
                {paths.source, paths.destination, sweep_header_text(), paths.temp_dir}, view,
                platform);
            std::string reason = builtin_outcome_name(b.outcome);
            if (b.outcome == wkaprone::BuiltinOutcome::failed)
                reason += std::string(": ") + error_text(b.error);
            // Returns from inside the switch because this kind never sets r, which the last line
            // reports for the other two.
            return {b.outcome == wkaprone::BuiltinOutcome::completed, reason};
        }
    }
    return {r.ok(), r.text()};
}

Bytes banded_bmp(int width, int height, unsigned bits, unsigned seed) {
    std::mt19937 rng(seed);
    const int levels = bits == 8 ? 256 : 16;
    return make_bmp(make_picture(width, height, bits, [&](int x, int y) {
        // Three rows in seven are runs of five equal pixels (x = 10 to 14 give 2). In the other
        // rows about one pixel in four is random and the rest follow a short diagonal pattern, so
        // the picture mixes repetitive and irregular data.
        if (y % 7 < 3) return (x / 5) % levels;
        return static_cast<int>(rng() % 4 == 0 ? rng() % levels : (x + y) % 3);
    }));
}

Bytes noise_bmp(int width, int height, unsigned seed) {
    std::mt19937 rng(seed);
    return make_bmp(make_picture(width, height, 8, [&](int, int) { return rng() % 256; }));
}

Bytes mag_of(const Bytes& bmp) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), bmp);
    const Result r =
        encode_mag({dir.file("in.bmp"), dir.file("out.mag"), sweep_header_text(), dir.path()});
    EXPECT_TRUE(r.ok()) << r.text();
    return read_file(dir.file("out.mag"));
}

std::uint64_t file_hash(const std::string& path) {
    // The XOR comes before the multiplication, which wraps modulo 2^64 as unsigned arithmetic
    // does. An empty file gives the starting value.
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : read_file(path)) h = (h ^ b) * 1099511628211ull;
    return h;
}

}  // namespace korumi::test
