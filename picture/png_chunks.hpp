// The facts of a PNG file that its chunks before the image data hold uncompressed: IHDR,
// PLTE, tRNS and pHYs (png_codec.hpp's PngChunks), read from the file's bytes for a back
// end whose decoder does not give them as stored. Every chunk read is checked against its
// CRC, and the order and number of these chunks against the format's rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "png_codec.hpp"

namespace korumi::picture {

// Not empty: why the file is no readable PNG. `chunks` gets what was read until then.
std::string read_png_chunks(const std::uint8_t* bytes, std::size_t size, PngChunks& chunks);

}  // namespace korumi::picture
