// The BMP variants the file encoder refuses, read into a picture in memory. The headers
// are the library's to parse (korumi/bmp_header.hpp, which lays out every kind); this
// reader decides what it takes of them:
//
//   header         OS/2 1.x (12 bytes), OS/2 2.x (16 to 64 bytes), Windows (40, 52, 56,
//                  108, 124 bytes)
//   sides          width 1 or more; height 1 or more, or -1 or less for rows stored top
//                  line first; then the table of limits
//   bits           1, 2, 4, 8 (palette), 16, 24, 32 (direct colours); OS/2 1.x: not 16, 32
//   compression    0 none; 1 RLE8 (8 bits), 2 RLE4 (4 bits), stored bottom line first;
//                  Windows headers: 3 BI_BITFIELDS and 6 BI_ALPHABITFIELDS (16 and 32
//                  bits); OS/2 2.x's 3 (Huffman 1D) and 4 (RLE24), JPEG and PNG refused
//   masks          of bit fields: red, green and blue each one run of bits, not 0, within
//                  the pixel, none overlapping another; alpha the same or 0 (none). Without
//                  bit fields 16 bits are 5-5-5 (0x7C00, 0x03E0, 0x001F) and 32 bits 8-8-8
//                  with the fourth byte ignored. A field of n bits becomes a level of 8
//                  bits as v * 255 / (2^n - 1), rounded.
//
// The colour table follows the header (and the masks of a 40-byte one): 4 bytes an entry
// (blue, green, red, 0), 3 bytes (blue, green, red) after an OS/2 1.x header, as many
// entries as biClrUsed says (or 2^biBitCount; always that after OS/2 1.x), no more than
// lie before bfOffBits. Uncompressed rows start at bfOffBits and are padded to a multiple
// of 4 bytes; a pixel of 1, 2 or 4 bits lies in the high bits of its byte first; 24-bit
// pixels are blue, green, red; 16- and 32-bit ones little-endian numbers of their bits.
//
// RLE data are pairs of bytes, lines from the bottom one up:
//   n > 0, v          n pixels of v (RLE4: the two nibbles of v in turn, high one first)
//   0, 0              end of line: the rest of the line keeps index 0
//   0, 1              end of bitmap: the rest of the picture keeps index 0
//   0, 2, dx, dy      delta: move dx pixels right and dy lines up; the pixels passed keep 0
//   0, n >= 3         absolute run: n pixels follow (RLE4: packed two a byte), padded to
//                     a multiple of 2 bytes
// No code goes past the end of a line's uncompressed row, padding included (the pixels in
// the padding are dropped), nor past the top line.
#include "bmp_variants.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>

#include "korumi/bmp_format.hpp"
#include "korumi/bmp_header.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/byte_order.hpp"
#include "korumi/mag_limits.hpp"
#include "korumi/platform.hpp"

namespace korumi::picture {

namespace {

BmpVariant refused(std::string reason) {
    BmpVariant v;
    v.kind = BmpVariant::Kind::refused;
    v.reason = std::move(reason);
    return v;
}

std::string num(std::uint64_t n) {
    return std::to_string(n);
}

std::string hex(std::uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", n);
    return text;
}

// The bytes of the file, read only inside their bounds.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    const std::uint8_t* at(std::size_t offset) const { return data_ + offset; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// One channel of bit-field pixels.
struct Channel {
    std::uint32_t mask = 0;
    unsigned shift = 0;
    std::uint32_t max = 0;  // the field's largest value
    std::uint8_t level(std::uint32_t pixel) const {
        const std::uint32_t v = (pixel & mask) >> shift;
        if (max == 255) return static_cast<std::uint8_t>(v);
        return static_cast<std::uint8_t>((std::uint64_t{v} * 255 + max / 2) / max);
    }
};

Channel channel_of(std::uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = static_cast<unsigned>(std::countr_zero(mask));
    c.max = mask >> c.shift;
    return c;
}

// The header's facts, as this reader takes them.
struct Layout {
    bool os2_core = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;  // none, RLE8, RLE4 or bit fields
    std::uint32_t size_image = 0;
    std::uint32_t clr_used = 0;
    std::uint32_t off_bits = 0;
    std::uint32_t table_start = 0;  // the end of the header and its masks
    std::uint32_t table_entry_size = 4;
    std::array<Channel, 4> channels{};  // red, green, blue, alpha (mask 0: opaque)
};

std::string header_problem(const Bytes& file, const BmpHeader& h) {
    if (h.kind == BmpInfoKind::none) return "the file is too short to be a BMP file";
    if (h.bf_type != bmp_signature) return "the file is not a BMP file (no \"BM\")";
    if (h.kind == BmpInfoKind::unknown) {
        return "an information header of " + num(h.info_size) +
               " bytes (known: 12, 16 to 64, 108, 124)";
    }
    if (h.whole) return {};
    if (h.kind == BmpInfoKind::os2_core) return "the file ends inside its OS/2 header";
    if (file.size() >= bmp_file_header_size + std::uint64_t{h.info_size})
        return "the file ends inside its bit masks";
    return "the file ends inside its information header";
}

std::string compression_problem(const BmpHeader& h, Layout& l) {
    const std::uint32_t c = h.compression;
    const std::uint32_t b = l.bits;
    const std::string other = "compression " + num(c) + " (read: none, RLE8, RLE4, bit fields)";
    if (h.kind == BmpInfoKind::os2) {
        if (c == 3) return "OS/2 Huffman 1D compression";
        if (c == 4) return "OS/2 RLE24 compression";
        if (c > bmp_compression_rle4) return other;
    } else {
        if (c == bmp_compression_jpeg) return "JPEG compression";
        if (c == bmp_compression_png) return "PNG compression";
        if (c == bmp_compression_alpha_bitfields) l.compression = bmp_compression_bitfields;
        if (c > bmp_compression_alpha_bitfields) return other;
    }
    if (c == bmp_compression_rle8 || c == bmp_compression_rle4) {
        const bool eight = c == bmp_compression_rle8;
        if (b != (eight ? 8u : 4u)) {
            return std::string(eight ? "RLE8" : "RLE4") + " compression at " + num(b) +
                   " bits per pixel";
        }
        if (l.top_down) return "RLE data with the lines stored top line first";
    }
    if (l.compression == bmp_compression_bitfields && b != 16 && b != 32)
        return "bit-field compression at " + num(b) + " bits per pixel";
    return {};
}

// The channels of 16- and 32-bit pixels: the header's masks, or those of BI_RGB.
std::string mask_problem(const BmpHeader& h, Layout& l) {
    std::array<std::uint32_t, 4> masks{};
    if (l.compression == bmp_compression_bitfields) {
        masks = h.masks;
        // An alpha mask counts with four masks named by the compression, or in a header
        // that holds one; 3 masks after a 40-byte header leave the pixels opaque.
        if (h.mask_count < 4) masks[3] = 0;
    } else if (l.bits == 16) {
        masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else {
        masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
    }
    const char* names[] = {"red", "green", "blue", "alpha"};
    const std::uint64_t room = std::uint64_t{1} << l.bits;
    std::uint32_t taken = 0;
    for (std::size_t n = 0; n < 4; ++n) {
        const std::uint32_t m = masks[n];
        const std::string name = std::string("the ") + names[n] + " mask";
        if (m == 0) {
            if (n < 3) return name + " is 0";
            continue;
        }
        if (m >= room)
            return name + " " + hex(m) + " reaches beyond the " + num(l.bits) + " bits of a pixel";
        const std::uint32_t run = m >> std::countr_zero(m);
        if ((run & (run + 1)) != 0) return name + " " + hex(m) + " is not one run of bits";
        if ((taken & m) != 0) return name + " " + hex(m) + " overlaps another mask";
        taken |= m;
        l.channels[n] = channel_of(m);
    }
    return {};
}

// The header's fields as this reader takes them, or the reason it refuses them.
// `forced_bits`: as for read_bmp_variant.
std::string read_layout(const Bytes& file, Layout& l, unsigned forced_bits) {
    const BmpHeader h = parse_bmp_header(file.at(0), file.size());
    if (std::string why = header_problem(file, h); !why.empty()) return why;
    if (h.width < 0) return "a negative width (" + std::to_string(h.width) + ")";
    l.os2_core = h.kind == BmpInfoKind::os2_core;
    l.width = static_cast<std::uint32_t>(h.width);
    l.height = h.lines();
    l.top_down = h.top_down();
    l.bits = h.bit_count;
    l.compression = h.compression;
    l.size_image = h.size_image;
    l.clr_used = h.clr_used;
    l.off_bits = h.off_bits;
    l.table_start = h.table_start;
    l.table_entry_size = h.table_entry_size;
    if (l.width == 0 || l.height == 0)
        return "a picture of " + num(l.width) + " x " + num(l.height) + " pixels";
    const std::uint32_t b = l.bits;
    const bool direct = b == 16 || b == 24 || b == 32;
    if ((b != 1 && b != 2 && b != 4 && b != 8 && !direct) || (l.os2_core && (b == 16 || b == 32))) {
        return num(b) + " bits per pixel (read: 1, 2, 4, 8, 16, 24, 32" +
               (l.os2_core ? "; OS/2 1.x: 1, 2, 4, 8, 24)" : ")");
    }
    if (std::string why = compression_problem(h, l); !why.empty()) return why;
    if (b == 16 || b == 32) {
        if (std::string why = mask_problem(h, l); !why.empty()) return why;
    }
    // The depth the picture will have, or the most permissive one while it is not known.
    const bool depth_known = forced_bits != 0 || !direct;
    const unsigned depth = forced_bits ? forced_bits : b == 8 ? 8 : most_permissive_bits;
    if (std::string why = encoder_size_refusal(l.width, l.height, depth, depth_known); !why.empty())
        return why;
    if (l.off_bits < l.table_start || l.off_bits > file.size()) {
        return "the pixels' offset " + num(l.off_bits) +
               (l.off_bits < l.table_start ? " lies inside the header"
                                           : " lies beyond the end of the file");
    }
    return {};
}

// The palette of an indexed file, as many entries as the pixels' depth can index.
std::string read_palette(const Bytes& file, const Layout& h, Picture& p) {
    const std::uint32_t entry = h.table_entry_size;
    const std::uint32_t depth_entries = 1u << h.bits;
    const std::uint32_t declared = h.os2_core || h.clr_used == 0 ? depth_entries : h.clr_used;
    const std::uint32_t room = (h.off_bits - h.table_start) / entry;
    const std::uint32_t entries = std::min({declared, depth_entries, room});
    if (entries == 0) return "the colour table is empty";
    for (std::uint32_t n = 0; n < entries; ++n) {
        const std::uint8_t* bgr = file.at(h.table_start + std::size_t{n} * entry);
        p.palette[n] = {bgr[2], bgr[1], bgr[0]};
    }
    p.colours = entries;
    return {};
}

std::uint64_t row_bytes(const Layout& h) {
    return (std::uint64_t{h.width} * h.bits + 31) / 32 * 4;
}

// The stored row that holds picture line y (top line 0); within the file, which
// check_rows has made sure of, so the offset fits a size_t.
const std::uint8_t* stored_row(const Bytes& file, const Layout& h, std::uint32_t y) {
    const std::uint64_t row = h.top_down ? y : h.height - 1 - y;
    return file.at(static_cast<std::size_t>(h.off_bits + row * row_bytes(h)));
}

std::string check_rows(const Bytes& file, const Layout& h) {
    if (!file.holds(h.off_bits, row_bytes(h) * h.height)) {
        return "the rows (" + num(row_bytes(h) * h.height) + " bytes from offset " +
               num(h.off_bits) + ") end beyond the end of the file";
    }
    return {};
}

void unpack_rows(const Bytes& file, const Layout& h, Picture& p) {
    const std::uint32_t mask = (1u << h.bits) - 1;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* row = stored_row(file, h, y);
        std::uint8_t* out = p.pixels.data() + std::size_t{p.stride} * y;
        for (std::uint32_t x = 0; x < h.width; ++x) {
            const std::size_t bit = std::size_t{x} * h.bits;
            const unsigned shift = 8u - h.bits - static_cast<unsigned>(bit % 8);
            out[x] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
        }
    }
}

// RLE data into the picture's lines (stored bottom line first).
class RleReader {
public:
    RleReader(const Bytes& file, const Layout& h, Picture& p)
        : data_(file.at(h.off_bits)),
          size_(file.size() - h.off_bits),
          four_(h.compression == 2),
          limit_(four_ ? (h.width + 7) / 8 * 8 : (h.width + 3) / 4 * 4),
          p_(p) {
        if (h.size_image != 0) size_ = std::min<std::size_t>(size_, h.size_image);
    }

    std::string run() {
        const std::string name = four_ ? "RLE4" : "RLE8";
        while (true) {
            if (pos_ == size_) {
                if (line_ >= p_.height) return {};  // every line given: the end code is implied
                return "the " + name + " data end before their end-of-bitmap code";
            }
            if (size_ - pos_ < 2) return "the " + name + " data end inside a code";
            const std::uint8_t count = data_[pos_];
            const std::uint8_t value = data_[pos_ + 1];
            pos_ += 2;
            if (count > 0) {
                if (!room_for(count)) return past_line(name);
                for (std::uint32_t n = 0; n < count; ++n)
                    put(four_ ? (n % 2 == 0 ? value >> 4 : value & 0x0F) : value);
                continue;
            }
            if (value == 0) {  // end of line
                x_ = 0;
                ++line_;
                continue;
            }
            if (value == 1) return {};  // end of bitmap
            if (value == 2) {           // delta
                if (size_ - pos_ < 2) return "the " + name + " data end inside a delta code";
                const std::uint32_t dx = data_[pos_];
                const std::uint32_t dy = data_[pos_ + 1];
                pos_ += 2;
                if (x_ + dx > limit_ || std::uint64_t{line_} + dy > p_.height)
                    return "a delta of the " + name + " data moves beyond the picture";
                x_ += dx;
                line_ += dy;
                continue;
            }
            // An absolute run of `value` pixels.
            const std::size_t bytes = four_ ? (value + 1u) / 2 : value;
            const std::size_t padded = (bytes + 1) / 2 * 2;
            if (size_ - pos_ < padded) return "the " + name + " data end inside an absolute run";
            if (!room_for(value)) return past_line(name);
            for (std::uint32_t n = 0; n < value; ++n) {
                const std::uint8_t byte = data_[pos_ + (four_ ? n / 2 : n)];
                put(four_ ? (n % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
            }
            pos_ += padded;
        }
    }

private:
    bool room_for(std::uint32_t count) const { return line_ < p_.height && x_ + count <= limit_; }
    std::string past_line(const std::string& name) const {
        if (line_ >= p_.height) return "the " + name + " data run past the last line";
        return "the " + name + " data run past the end of line " + num(line_) +
               " (from the bottom)";
    }
    void put(unsigned index) {
        if (x_ < p_.width) {
            const std::uint32_t y = p_.height - 1 - line_;
            p_.pixels[std::size_t{p_.stride} * y + x_] = static_cast<std::uint8_t>(index);
        }
        ++x_;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    bool four_;
    // Some writers code whole padded rows: runs may go on into the padding (up to a
    // multiple of 4 bytes of uncompressed row), whose pixels are dropped.
    std::uint32_t limit_;
    Picture& p_;
    std::size_t pos_ = 0;
    std::uint32_t x_ = 0;
    std::uint32_t line_ = 0;  // from the bottom
};

// Pixels of direct colours as RGBA, top line first.
BmpVariant read_direct_colours(const Bytes& file, const Layout& h) {
    if (std::string why = check_rows(file, h); !why.empty()) return refused(why);
    BmpVariant v;
    v.width = h.width;
    v.height = h.height;
    v.rgba.resize(std::size_t{h.width} * h.height * 4);
    const std::uint32_t step = h.bits / 8;
    const auto& [red, green, blue, alpha] = h.channels;
    std::uint8_t* out = v.rgba.data();
    for (std::uint32_t y = 0; y < h.height; ++y) {
        const std::uint8_t* px = stored_row(file, h, y);
        for (std::uint32_t x = 0; x < h.width; ++x, px += step, out += 4) {
            if (h.bits == 24) {
                out[0] = px[2];
                out[1] = px[1];
                out[2] = px[0];
                out[3] = 255;
                continue;
            }
            const std::uint32_t pixel = h.bits == 16 ? get_u16(px) : get_u32(px);
            out[0] = red.level(pixel);
            out[1] = green.level(pixel);
            out[2] = blue.level(pixel);
            out[3] = alpha.mask != 0 ? alpha.level(pixel) : 255;
        }
    }
    v.kind = BmpVariant::Kind::true_colour;
    return v;
}

}  // namespace

BmpVariant read_bmp_variant(const std::uint8_t* bytes, std::size_t size, unsigned forced_bits) {
    if (bytes == nullptr || size == 0) return refused("the file is empty");
    BmpInfo info;
    const Result header = read_bmp_info(InputSource::memory(bytes, size), info);
    if (header && info.convertible) {
        BmpVariant v;
        v.kind = BmpVariant::Kind::plain;
        return v;
    }
    if (header) {
        // The file encoder's own shape (uncompressed 4 or 8 bits, a Windows header, rows
        // bottom line first) that it refuses: its reason stands, or the table's when the
        // picture is too large for it.
        const Error e = info.convertible.error();
        if (e == Error::too_large) {
            const auto width = static_cast<std::uint32_t>(info.width);
            std::string why = encoder_size_refusal(width, info.lines, info.bit_count);
            if (why.empty()) return refused(info.convertible.message());
            // An 8-bit file whose picture fits at the depth forced: read here, as a variant
            // is, so that --depth 4 converts it when its indices allow.
            if (forced_bits == 0 || !encoder_size_refusal(width, info.lines, forced_bits).empty())
                return refused(why);
        } else if (e != Error::os2_bmp && e != Error::unsupported_bmp_header &&
                   e != Error::compressed_bmp && e != Error::unsupported_depth &&
                   e != Error::top_down_bmp && e != Error::bad_dimensions) {
            return refused(info.convertible.message());
        }
    }

    const Bytes file(bytes, size);
    Layout h;
    if (std::string why = read_layout(file, h, forced_bits); !why.empty()) return refused(why);
    if (h.bits >= 16) return read_direct_colours(file, h);

    BmpVariant v;
    Picture& p = v.picture;
    if (std::string why = read_palette(file, h, p); !why.empty()) return refused(why);
    if (h.compression == 0) {
        if (std::string why = check_rows(file, h); !why.empty()) return refused(why);
    }
    p.width = v.width = h.width;
    p.height = v.height = h.height;
    p.bits = h.bits == 8 ? 8 : 4;
    p.stride = h.width;
    p.pixels.assign(std::size_t{p.stride} * p.height, 0);
    if (h.compression == 0) {
        unpack_rows(file, h, p);
    } else {
        RleReader rle(file, h, p);
        if (std::string why = rle.run(); !why.empty()) return refused(why);
    }
    // Indices past a short table name entries that are black, as the file encoder writes
    // them: the palette holds them, so that the picture encodes.
    p.colours = std::max(p.colours, colours_reached(p));
    v.kind = BmpVariant::Kind::picture;
    return v;
}

}  // namespace korumi::picture
