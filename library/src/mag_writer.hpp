// The MAG file itself, written in one sequence: header text, 0x1A, MagHeader, palette,
// flag_a, flag_b, pixel data.
#pragma once

#include <cstdint>
#include <string_view>

#include "bmp_reader.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/platform.hpp"

namespace korumi {

// The header of a picture whose sections follow each other without gaps.
MagHeader assemble_header(const EncodePlan& plan, std::uint32_t flag_b_size,
                          std::uint32_t pixel_size, bool two_hundred_lines = false);

// One section of the file: bytes in a block, or the whole content of a temporary file.
struct Section {
    const std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;
    TempFile* file = nullptr;  // when set, the section is copied from this file
};

struct MagContents {
    std::string_view header_text;
    MagHeader header;
    Section palette;
    Section flag_a;
    Section flag_b;
    Section pixels;
};

Result write_mag(File& mag, const MagContents& contents);

}  // namespace korumi
