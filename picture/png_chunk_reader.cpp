/*
 * Walks a PNG file in a single pass from the signature to the first IDAT. The loop in
 * read_png_chunks checks each chunk's bounds, then its CRC, and only then hands its data to the
 * reader for that type. The readers build on one another through the shared PngChunks: the colour
 * type and depth from the header limit the palette, and both decide whether a tRNS fits. An empty
 * string from a reader lets the walk go on; any other text ends it as the refusal.
 */
#include "png_chunk_reader.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "png_signature.hpp"

namespace korumi::picture {
namespace {

// PNG keeps its four-byte integers to 31 bits, so the same bound also serves for width, height and
// the pHYs numbers.
constexpr std::uint32_t max_chunk_length = 0x7FFFFFFF;

// Built at compile time, one entry for each value of a byte. Entry 128, for example, is shifted
// down seven times to 1, and the eighth step turns it into 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// The CRC of a chunk's type and data.
std::uint32_t chunk_crc(const std::uint8_t* type_and_data, std::size_t size) {
    // Starting from all ones makes leading zero bytes change the result. The type alone is enough
    // input: an IEND without data gives 0xAE426082.
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = crc_table[(c ^ type_and_data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t big_endian(const std::uint8_t* p) {
    // The bytes are widened before the shift, since a byte of 0x80 or more shifted by 24 as an int
    // would reach the sign bit.
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string refused(std::string_view why) {
    return "not a readable PNG file: " + std::string(why);
}

bool valid_depth(unsigned colour_type, unsigned depth) {
    switch (colour_type) {
        case png_grey:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case png_palette:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case png_rgb:
        case png_grey_alpha:
        case png_rgba:
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

std::string read_header(const std::uint8_t* data, std::uint32_t length, PngChunks& chunks) {
    if (length != 13) return refused("its IHDR is not 13 bytes");
    const std::uint32_t width = big_endian(data);
    const std::uint32_t height = big_endian(data + 4);
    if (width == 0 || width > max_chunk_length) return refused("its width is not valid");
    if (height == 0 || height > max_chunk_length) return refused("its height is not valid");
    if (!valid_depth(data[9], data[8]))
        return refused("its bit depth and colour type are not valid");
    if (data[10] != 0) return refused("its compression method is not valid");
    if (data[11] != 0) return refused("its filter method is not valid");
    if (data[12] > 1) return refused("its interlace method is not valid");
    chunks.width = width;
    chunks.height = height;
    chunks.bit_depth = data[8];
    chunks.colour_type = data[9];
    // The size limits come after the fields are stored, so a caller can still report the
    // dimensions of a picture refused for its size. A header refused above leaves the width at 0.
    if (width > png_max_side || height > png_max_side)
        return refused("a side is longer than " + std::to_string(png_max_side) + " pixels");
    // Multiplied in 64 bits, because 65536 x 65536 would wrap to 0 in 32. 8192 x 8192 is exactly
    // the limit and passes. The text lacks the usual prefix, as the file itself is readable.
    if (std::uint64_t{width} * height > png_max_pixels)
        return "the picture is too large (" + std::to_string(width) + " x " +
               std::to_string(height) + " pixels)";
    return {};
}

std::string read_palette(const std::uint8_t* data, std::uint32_t length, PngChunks& chunks) {
    const std::uint32_t entries = length / 3;
    // The shift relies on read_header having accepted the depth. A palette file of depth 4 may
    // hold 16 entries, 48 bytes; in other colour types the depth does not limit PLTE.
    const std::uint32_t most =
        chunks.colour_type == png_palette ? std::min(256u, 1u << chunks.bit_depth) : 256u;
    if (length % 3 != 0 || entries == 0 || entries > most)
        return refused("its PLTE does not hold 1 to " + std::to_string(most) + " entries");
    for (std::uint32_t i = 0; i < entries; ++i)
        chunks.plte.push_back({data[3 * i], data[3 * i + 1], data[3 * i + 2]});
    return {};
}

// A tRNS that fits the picture is taken; another is passed over.
void read_transparency(const std::uint8_t* data, std::uint32_t length, PngChunks& chunks) {
    bool fits = false;
    switch (chunks.colour_type) {
        case png_palette:
            // Fewer alphas than entries are allowed, but not more, so the palette has to be known
            // first.
            fits = !chunks.plte.empty() && length >= 1 && length <= chunks.plte.size();
            break;
        case png_grey:
            fits = length == 2;
            break;
        case png_rgb:
            fits = length == 6;
            break;
        default:
            break;
    }
    if (!fits) return;
    chunks.has_trns = true;
    chunks.trns.assign(data, data + length);
}

void read_shape(const std::uint8_t* data, std::uint32_t length, PngChunks& chunks) {
    if (length != 9) return;
    const std::uint32_t x = big_endian(data);
    const std::uint32_t y = big_endian(data + 4);
    // Zero resolutions are kept; pixels_twice_as_tall answers false for a zero down.
    if (x > max_chunk_length || y > max_chunk_length || data[8] > png_unit_metre) return;
    chunks.has_phys = true;
    chunks.phys_x = x;
    chunks.phys_y = y;
    chunks.phys_unit = data[8];
}

bool is_type(const std::uint8_t* type, std::string_view name) {
    return std::equal(name.begin(), name.end(), type,
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

}  // namespace

std::string read_png_chunks(const std::uint8_t* bytes, std::size_t size, PngChunks& chunks) {
    chunks = {};
    if (!is_png(bytes, size)) return refused("no PNG signature");
    bool header = false;
    std::size_t at = png_signature.size();
    for (;;) {
        // `at` never moves past the end, because a chunk is accepted only if it fits whole; that
        // keeps these unsigned subtractions from wrapping. The 12 bytes are length, type and CRC.
        if (size - at < 12) return refused("the file ends inside a chunk");
        const std::uint32_t length = big_endian(bytes + at);
        const std::uint8_t* type = bytes + at + 4;
        if (length > max_chunk_length) return refused("a chunk is longer than PNG allows");
        if (size - at - 12 < length) return refused("the file ends inside a chunk");
        const std::uint8_t* data = type + 4;
        // Bit 5 is the lower-case bit of the type's first letter: clear in IHDR, set in tRNS.
        const bool critical = (type[0] & 0x20) == 0;
        const bool sound = chunk_crc(type, std::size_t{length} + 4) == big_endian(data + length);
        // Advanced before any `continue`, so that a chunk passed over is not read again.
        at += std::size_t{length} + 12;
        if (!sound) {
            if (critical)
                return refused("its " + std::string(type, type + 4) + " chunk fails its CRC");
            continue;
        }
        if (!header) {
            if (!is_type(type, "IHDR")) return refused("it does not begin with IHDR");
            if (std::string e = read_header(data, length, chunks); !e.empty()) return e;
            header = true;
        } else if (is_type(type, "IDAT")) {
            if (chunks.colour_type == png_palette && chunks.plte.empty())
                return refused("a palette file has no PLTE");
            return {};
        } else if (is_type(type, "IHDR")) {
            return refused("it has a second IHDR");
        } else if (is_type(type, "PLTE")) {
            // An empty palette can stand for "none seen", since read_palette refuses one without
            // entries.
            if (!chunks.plte.empty()) return refused("it has a second PLTE");
            if (std::string e = read_palette(data, length, chunks); !e.empty()) return e;
        } else if (is_type(type, "tRNS")) {
            // The flag is set only by a tRNS that fits, so one passed over does not block a later
            // one. pHYs works the same way.
            if (!chunks.has_trns) read_transparency(data, length, chunks);
        } else if (is_type(type, "pHYs")) {
            if (!chunks.has_phys) read_shape(data, length, chunks);
        } else if (critical) {
            // IEND is critical too and arrives here when no IDAT came before it.
            const std::string name(type, type + 4);
            return refused(name == "IEND" ? "it has no IDAT" : "an unknown critical chunk " + name);
        }
    }
}

}  // namespace korumi::picture
