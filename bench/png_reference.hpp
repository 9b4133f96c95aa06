// The reference codec of the memory benchmarks: libspng encoding and decoding the same
// indexed picture in memory (default compression), rows packed at the picture's depth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "korumi/picture.hpp"

namespace korumi::bench {

// The picture's rows packed as a PNG holds them: 4 or 8 bits a pixel, left pixel high.
std::vector<std::uint8_t> packed_rows(const Picture& picture);

// An indexed PNG of `rows` (packed_rows of `picture`); empty with `error` set on failure.
std::vector<std::uint8_t> encode_png(const Picture& picture, const std::vector<std::uint8_t>& rows,
                                     std::string& error);

// The packed rows of an indexed PNG into `rows`; false with `error` set on failure.
bool decode_png(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& rows,
                std::string& error);

}  // namespace korumi::bench
