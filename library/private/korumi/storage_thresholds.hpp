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
};

// encode_mag with other thresholds than the file format's.
Result encode_mag(const EncodeRequest& request, const EncodeOptions& options,
                  const StorageThresholds& thresholds);

}  // namespace korumi
