// The facts of IHDR, PLTE, tRNS and pHYs read from a PNG file's own bytes, for a back end
// whose decoder gives the pixels only (the page's browser). These chunks are stored as
// they are, uncompressed, before the first IDAT; nothing here inflates anything.
//
// The chunks are checked as the Linux back end (libspng) checks them, so that the same
// file is refused, or the same chunk passed over, on both (but for a second PLTE, which
// libspng takes and browsers refuse). The file is refused when it is no PNG, ends inside
// a chunk, has a chunk longer than 2^31 - 1 bytes, a critical chunk whose CRC fails or
// that is unknown, an IHDR that is not first, not 13 bytes or not valid, a second IHDR or
// PLTE, a PLTE of no whole entries, of none, of more than 256 or than the bit depth can
// index, no PLTE in a palette file, or no IDAT. An ancillary chunk whose CRC fails is
// passed over, and so are a tRNS or pHYs that does not fit the picture (of the wrong
// length, a tRNS of an alpha file or before PLTE, a unit that is no unit), and a tRNS or
// pHYs after the first. What comes from the first IDAT on is the decoder's to check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "png_codec.hpp"

namespace korumi::picture {

// Not empty: the file is refused, and why. A picture larger than png_max_side or
// png_max_pixels is refused here, from IHDR, with `chunks` holding its header.
std::string read_png_chunks(const std::uint8_t* bytes, std::size_t size, PngChunks& chunks);

}  // namespace korumi::picture
