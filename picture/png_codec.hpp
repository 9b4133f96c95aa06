// PNG through one small interface with a back end for each system: libspng on Linux,
// Windows Imaging Component on Windows, the browser's decoder and the page's writer in the
// page. A back end only turns a file into its pixels and the facts of its chunks, and rows
// into a file. What a picture becomes (palette, index order, depth, the 200-line shape,
// transparency and every refusal) is decided by the layer above it (png_reader.hpp,
// png_writer.hpp), so the same file gives the same MAG bytes on every system.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korumi::picture {

// IHDR's colour types.
inline constexpr unsigned png_grey = 0;
inline constexpr unsigned png_rgb = 2;
inline constexpr unsigned png_palette = 3;
inline constexpr unsigned png_grey_alpha = 4;
inline constexpr unsigned png_rgba = 6;

// pHYs's unit: 0 unknown (the numbers give the shape only), 1 the metre.
inline constexpr unsigned png_unit_unknown = 0;
inline constexpr unsigned png_unit_metre = 1;

// The facts of IHDR, PLTE, tRNS and pHYs, as the file stores them.
struct PngChunks {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bit_depth = 0;                         // 1, 2, 4, 8 or 16
    unsigned colour_type = 0;                       // png_grey ... png_rgba
    std::vector<std::array<std::uint8_t, 3>> plte;  // red, green, blue
    bool has_trns = false;
    // Palette: an alpha an entry (fewer than PLTE's entries: the rest are opaque); grey:
    // the transparent level, 2 bytes big-endian; RGB: 3 such samples.
    std::vector<std::uint8_t> trns;
    bool has_phys = false;
    std::uint32_t phys_x = 0;  // pixels a unit across
    std::uint32_t phys_y = 0;  // pixels a unit down
    unsigned phys_unit = png_unit_unknown;
};

// A decoded file. A back end fills `indices` for palette files when it has them as
// stored, and `rgba` for every file otherwise: 8 bits a sample, not premultiplied, with no
// gamma or colour-space conversion (gAMA, cHRM, sRGB and iCCP do not change the pixels),
// 16-bit samples taken by their high byte.
struct PngPixels {
    std::string error;  // not empty: the back end could not read the file, and why
    PngChunks chunks;
    std::vector<std::uint8_t> indices;  // one index a byte, top line first
    std::vector<std::uint8_t> rgba;     // 4 bytes a pixel, top line first
};

// What a back end writes: rows already packed at `bit_depth`, top line first.
struct PngToWrite {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned bit_depth = 8;                         // palette: 4 or 8; RGB: 8
    unsigned colour_type = png_palette;             // png_palette or png_rgb
    std::vector<std::array<std::uint8_t, 3>> plte;  // palette files: every entry, no tRNS
    bool has_phys = false;
    std::uint32_t phys_x = 0;
    std::uint32_t phys_y = 0;
    unsigned phys_unit = png_unit_unknown;  // a back end that writes metres only scales
    const std::vector<std::uint8_t>* rows = nullptr;
};

// The larger pictures cannot become MAG files, and would take gigabytes in memory: a back
// end refuses them from IHDR, before it decodes.
inline constexpr std::uint32_t png_max_side = 65536;
inline constexpr std::uint64_t png_max_pixels = std::uint64_t{1} << 26;

// The back end of this build, in two steps: the chunks' facts first, read without
// inflating any of IDAT, then the pixels. Between the two the layer decides from the facts
// whether the picture can be taken at all, so that no pixel buffer is made of a file that
// claims more than the format's limits (a few hundred kilobytes of zlib can claim
// gigabytes of pixels).
class PngDecoder {
public:
    // `bytes`: the whole file, which must outlive the decoder.
    PngDecoder(const std::uint8_t* bytes, std::size_t size);
    ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    // The facts of IHDR, PLTE, tRNS and pHYs. Not empty: the file is refused, and why;
    // `chunks` then holds the fields of IHDR if the file has one that reads (else its
    // width is 0).
    std::string header(PngChunks& chunks);
    // The pixels, with the same facts, after a header() that succeeded. A file that ends
    // early or fails its checks is refused (the result's `error`).
    PngPixels pixels();

private:
    struct State;  // the back end's own
    std::unique_ptr<State> state_;
};

// The PNG codec of this build, for the programs to name ("libspng", "Windows Imaging
// Component"), or null when the build has none: every PNG file is then refused, for
// png_unavailable's reason.
const char* png_codec_name();
inline constexpr std::string_view png_unavailable =
    "PNG files are not part of this build (it is made without a PNG codec)";

// Both steps at once. `bytes`: the whole file.
PngPixels decode_png(const std::uint8_t* bytes, std::size_t size);
// Not empty: why it failed. `png` gets the whole file.
std::string encode_png(const PngToWrite& picture, std::vector<std::uint8_t>& png);

}  // namespace korumi::picture
