#include "png_chunks.hpp"

#include <array>
#include <string_view>

#include "png_signature.hpp"

namespace korumi::picture {
namespace {

// The CRC-32 of the format (the polynomial 0xEDB88320, reflected), a byte at a time.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

std::uint32_t crc_of(const std::uint8_t* bytes, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = crc_table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string unreadable(const std::string& why) {
    return "not a readable PNG file: " + why;
}

}  // namespace

std::string read_png_chunks(const std::uint8_t* bytes, std::size_t size, PngChunks& chunks) {
    if (!is_png(bytes, size)) return unreadable("it does not begin with the PNG signature");
    bool header = false, plte = false, trns = false, phys = false;
    for (std::size_t at = png_signature.size();;) {
        // Length, type, data and CRC.
        if (size - at < 12) return unreadable("it ends before its image data (IDAT)");
        const std::uint32_t length = big_endian(bytes + at);
        if (length > 0x7FFFFFFFu || length > size - at - 12)
            return unreadable("a chunk is longer than the file");
        const std::string_view type(reinterpret_cast<const char*>(bytes + at + 4), 4);
        const std::uint8_t* data = bytes + at + 8;
        const bool intact = crc_of(bytes + at + 4, length + 4) == big_endian(data + length);
        at += std::size_t{length} + 12;
        if (!header && (type != "IHDR" || length != 13))
            return unreadable("it does not begin with its header (IHDR)");
        // An ancillary chunk (its type's first letter in lower case) that fails its CRC is
        // passed over, as libspng passes over it; a critical one makes the file unreadable.
        if (!intact && (type[0] & 0x20)) continue;
        if (!intact) return unreadable("the CRC of its " + std::string(type) + " chunk is wrong");
        if (!header) {
            header = true;
            chunks.width = big_endian(data);
            chunks.height = big_endian(data + 4);
            chunks.bit_depth = data[8];
            chunks.colour_type = data[9];
            continue;
        }
        if (type == "IDAT") return {};
        if (type == "IHDR" || type == "IEND")
            return unreadable("it has no image data (IDAT) after its header");
        // A second PLTE, and a tRNS or pHYs that breaks the rules, are passed over as
        // libspng passes over them; a PLTE of a length no palette has is an error.
        if (type == "PLTE") {
            if (length % 3 != 0) return unreadable("its palette (PLTE) is not valid");
            if (plte) continue;
            plte = true;
            for (std::uint32_t i = 0; i + 3 <= length; i += 3)
                chunks.plte.push_back({data[i], data[i + 1], data[i + 2]});
        } else if (type == "tRNS") {
            const std::size_t fits = chunks.colour_type == png_palette ? chunks.plte.size()
                                     : chunks.colour_type == png_grey  ? 2
                                     : chunks.colour_type == png_rgb   ? 6
                                                                       : 0;
            const bool exact = chunks.colour_type != png_palette;
            if (trns || (chunks.colour_type == png_palette && !plte) || length > fits ||
                (exact && length != fits))
                continue;
            trns = true;
            chunks.has_trns = true;
            chunks.trns.assign(data, data + length);
        } else if (type == "pHYs") {
            if (phys || length != 9 || data[8] > png_unit_metre) continue;
            phys = true;
            chunks.has_phys = true;
            chunks.phys_x = big_endian(data);
            chunks.phys_y = big_endian(data + 4);
            chunks.phys_unit = data[8];
        }
    }
}

}  // namespace korumi::picture
