// The three conversions the reliability tests drive - the library's encoder and decoder
// and the desktop converter's built-in encoder - behind one call, and the pictures they
// are given.
#pragma once

#include <cstdint>
#include <string>

#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/platform.hpp"
#include "korumi/storage_thresholds.hpp"
#include "test_support.hpp"

namespace korumi::test {

enum class Conversion : std::uint8_t { encoder, decoder, builtin };

// What a conversion reports: success, or a failure with its reason.
struct Outcome {
    bool ok = false;
    std::string reason;  // the library's error text, or the built-in converter's outcome
};

struct Paths {
    std::string source;
    std::string destination;
    std::string temp_dir;
};

Outcome run_conversion(Conversion kind, const Paths& paths, Platform& platform,
                       StorageThresholds thresholds = {});

const std::string& sweep_header_text();

// An 8-bit picture of bands and noise: every flag, runs of stored units.
Bytes banded_bmp(int width, int height, unsigned bits, unsigned seed);
// An 8-bit picture of noise: about as many stored units as units.
Bytes noise_bmp(int width, int height, unsigned seed);
// The MAG file the library makes of a BMP.
Bytes mag_of(const Bytes& bmp);

// FNV-1a of a file's bytes.
std::uint64_t file_hash(const std::string& path);

}  // namespace korumi::test
