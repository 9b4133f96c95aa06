// Finding the MagHeader of a MAG file: the magic compared byte by byte, the comment
// scanned in large blocks from offset 30 up to its first 0x1A, then the 32 bytes of the
// header at header_pos, one past that 0x1A.
#pragma once

#include <cstdint>
#include <string>

#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_info.hpp"
#include "korumi/platform.hpp"

namespace korumi {

inline constexpr std::uint32_t comment_scan_block = 32768;
// The first read of the scan: comments are mostly short, and the bytes after the header
// are read again where their sections begin.
inline constexpr std::uint32_t comment_scan_first = 512;

struct MagLocation {
    MagHeader header;
    std::uint32_t header_pos = 0;
};

// The preamble's texts, for callers that show them; the decoder does not keep them.
struct PreambleTexts {
    std::string machine_code;
    std::string user_name;
    std::string comment;  // at most comment_keep bytes
    std::uint64_t comment_size = 0;
};

// Reads from the start of `mag`, which must be freshly opened. Leaves the file at
// header_pos + 32, where the palette begins.
//   not_a_mag         fewer than 8 bytes, or not "MAKI02  "
//   no_comment_end    the file ends before a 0x1A at or after offset 30, or none comes
//                     before the header could no longer be addressed
//   too_large         header_pos beyond 32-bit file positions
//   short_mag_header  fewer than 32 bytes at header_pos
Result locate_mag_header(File& mag, MagLocation& location, PreambleTexts* texts = nullptr);

}  // namespace korumi
