// Sizes above which the encoder keeps its intermediate data in temporary files instead of
// blocks. Tests lower them to drive small pictures through the file paths.
#pragma once

#include <cstdint>

#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"

namespace korumi {

struct StorageThresholds {
    std::uint32_t pixels = in_memory_limit;  // image bytes above this: "krmipic.tmp"
    std::uint32_t flags = in_memory_limit;   // flag bytes above this: "krmimap.tmp", "krmiflg.tmp"
    // Bytes of rows that each thread of the flag search takes at least: a picture of fewer
    // bytes than threads x this uses fewer threads.
    std::uint32_t rows_per_thread = 256 * 1024;
    // Set: told in how many bands, a thread each, the lines were searched (1: one by one).
    unsigned* search_threads = nullptr;
};

// encode_mag with other thresholds than the file format's.
Result encode_mag(const EncodeRequest& request, const EncodeOptions& options,
                  const StorageThresholds& thresholds);

}  // namespace korumi
