// What a MAG file says about itself before any picture data is read: the texts of the
// preamble and the 32-byte MagHeader. The command-line tool's `info` and the desktop
// converter's preview use it; the checks are the decoder's own.
#pragma once

#include <cstdint>
#include <string>

#include "korumi/error.hpp"
#include "korumi/export.hpp"
#include "korumi/io.hpp"
#include "korumi/mag_format.hpp"

namespace korumi {

struct MagInfo {
    MagHeader header;
    std::uint32_t header_pos = 0;    // file position of header_top: one past the comment's 0x1A
    std::string machine_code;        // bytes 8 to 11, as stored
    std::string user_name;           // bytes 12 to 29, as stored
    std::string comment;             // from offset 30 up to the 0x1A, without it; at most
                                     // comment_keep bytes of it
    std::uint64_t comment_size = 0;  // the whole comment's bytes (more than kept: cut)
    // The sections as the header places them: consistent when the palette and flag_a lie
    // between the header and flag_b (flag_a_offset at least 32, flag_b_offset at least
    // flag_a_offset); the sizes are then the spaces between the offsets.
    bool sections_consistent = false;
    std::uint32_t palette_size = 0;  // flag_a_offset - 32
    std::uint32_t flag_a_size = 0;   // flag_b_offset - flag_a_offset
    // The BMP file the decoder writes of it: 54 + 4 * colours + stride * height bytes.
    std::uint64_t bmp_size = 0;
    Result decodable;  // the decoder's verdict on the header (its sections unread)
    std::uint64_t file_size = 0;
};

// The most bytes of a comment that read_mag_info keeps; a longer one is cut.
inline constexpr std::size_t comment_keep = 4096;

// Reads the preamble and the header of `mag_path`: the magic, the end of the comment and
// the whole 32-byte header must be there. Nothing else of the file is checked.
KORUMI_API Result read_mag_info(const std::string& mag_path, MagInfo& info,
                                Platform* platform = nullptr);
// The same of a file handed over open or in memory.
KORUMI_API Result read_mag_info(const InputSource& source, MagInfo& info,
                                Platform* platform = nullptr);

}  // namespace korumi
