// What korumi info tells of a PNG file: its size, depth and colours, and whether tomag
// converts it (with no options) and to which depth. A file that tomag refuses from its
// header (the table of limits) is described from its chunks alone, its pixels never
// decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korumi::picture {

struct PngFacts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bit_depth = 0;
    std::string colour_type;    // "palette", "RGB", ...
    std::uint32_t colours = 0;  // palette entries, or distinct colours of the pixels
    // False: the pixels were not decoded (the picture is past the format's limits by its
    // header) and the colours of a file of direct colours are not known.
    bool colours_known = true;
    bool convertible = false;
    unsigned mag_colours = 0;  // convertible: 16 or 256
    std::string reason;        // not convertible: why
};

// Not empty: the file is no readable PNG, and why.
std::string read_png_facts(const std::uint8_t* bytes, std::size_t size, PngFacts& facts);

}  // namespace korumi::picture
