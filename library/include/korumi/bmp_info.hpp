// What a BMP file's header says, and whether the encoder would take it. The command-line
// tool's `info` uses it; the checks are the encoder's own.
#pragma once

#include <cstdint>
#include <string>

#include "korumi/error.hpp"
#include "korumi/export.hpp"
#include "korumi/io.hpp"

namespace korumi {

struct BmpInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;  // as stored: negative when the rows are stored top line first
    std::uint32_t lines = 0;  // the picture's lines, whichever way they are stored
    bool top_down = false;    // the rows are stored top line first (biHeight negative)
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;  // 0: uncompressed; 1: RLE8; 2: RLE4; ...
    std::uint32_t colours = 0;      // entries of the colour table (biClrUsed, or 2^bits)
    std::uint32_t file_size = 0;    // bfSize as stored
    Result convertible;             // the encoder's verdict on the header
};

// Reads the 54-byte header of `bmp_path`. The result fails only when the file cannot be
// read or is no BMP at all; `info.convertible` tells whether the encoder would take it.
KORUMI_API Result read_bmp_info(const std::string& bmp_path, BmpInfo& info,
                                Platform* platform = nullptr);
// The same of a file handed over open or in memory.
KORUMI_API Result read_bmp_info(const InputSource& source, BmpInfo& info,
                                Platform* platform = nullptr);

}  // namespace korumi
