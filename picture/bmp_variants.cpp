// The BMP variants the file encoder refuses, read into a picture in memory.
//
// The file header (14 bytes) is that of every BMP file:
//
//   off size field            meaning
//    0   2   bfType           "BM"
//   10   4   bfOffBits        file offset of the rows (or of the RLE data)
//
// The information header follows at offset 14. The Windows ones (40-byte BITMAPINFOHEADER;
// the 52- and 56-byte Adobe ones, the 108-byte V4 and the 124-byte V5, which begin with the
// same fields):
//
//   off size field            meaning
//   14   4   biSize           40, 52, 56, 108 or 124
//   18   4   biWidth          pixels per row, 1 to 65,535
//   22   4   biHeight         rows, 1 to 65,535; negative: stored top line first
//   28   2   biBitCount       1, 2, 4, 8, 24 or 32
//   30   4   biCompression    0: none; 1: RLE8 (8 bits); 2: RLE4 (4 bits);
//                             3: BI_BITFIELDS (32 bits, masks below)
//   34   4   biSizeImage      0, or the bytes of the rows (of the RLE data)
//   46   4   biClrUsed        colour table entries; 0: 2 to the power of biBitCount
//   54  12   masks            red, green, blue of BI_BITFIELDS: 0x00FF0000, 0x0000FF00,
//                             0x000000FF (inside the V4 and V5 headers, after the 40-byte one)
//
// The OS/2 one (12-byte BITMAPCOREHEADER):
//
//   off size field            meaning
//   14   4   bcSize           12
//   18   2   bcWidth          pixels per row, 1 to 65,535
//   20   2   bcHeight         rows, 1 to 65,535, stored bottom line first
//   24   2   bcBitCount       1, 2, 4, 8 or 24; never compressed
//
// The colour table follows the information header (and the masks of a 40-byte header):
// 4 bytes an entry (blue, green, red, 0), 3 bytes (blue, green, red) after an OS/2 header,
// as many entries as biClrUsed says (or 2^biBitCount), no more than lie before bfOffBits.
// Uncompressed rows are padded to a multiple of 4 bytes; a pixel of 1, 2 or 4 bits lies in
// the high bits of its byte first; 24-bit pixels are blue, green, red; 32-bit ones blue,
// green, red and a byte that is ignored.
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
#include <string_view>
#include <unordered_map>

#include "korumi/bmp_format.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/byte_order.hpp"
#include "korumi/platform.hpp"

namespace korumi::picture {

namespace {

constexpr std::uint32_t max_side = 65535;
// More pixels than this are refused before anything is allocated.
constexpr std::uint64_t max_pixels = std::uint64_t{256} << 20;
constexpr std::uint32_t masks_offset = bmp_file_header_size + bmp_info_v3;  // 54
constexpr std::uint32_t mask_bytes = 12;

BmpVariant refused(std::string reason) {
    BmpVariant v;
    v.kind = BmpVariant::Kind::refused;
    v.reason = std::move(reason);
    return v;
}

std::string num(std::uint64_t n) {
    return std::to_string(n);
}

// The header's facts, whichever header gave them.
struct Layout {
    bool os2 = false;
    std::uint32_t info_size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool top_down = false;
    std::uint32_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t size_image = 0;
    std::uint32_t clr_used = 0;
    std::uint32_t off_bits = 0;
    std::uint32_t table_start = 0;  // the end of the header (and of the masks)
};

// The bytes of the file, read only inside their bounds.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool holds(std::uint64_t offset, std::uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    std::uint16_t u16(std::size_t offset) const { return get_u16(data_ + offset); }
    std::uint32_t u32(std::size_t offset) const { return get_u32(data_ + offset); }
    const std::uint8_t* at(std::size_t offset) const { return data_ + offset; }
    std::size_t size() const { return size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The header fields, or the reason they cannot be read.
std::string read_layout(const Bytes& file, Layout& h) {
    if (!file.holds(0, bmp_file_header_size + 4)) return "the file is too short to be a BMP file";
    if (file.u16(bmp_field::type) != bmp_signature) return "the file is not a BMP file (no \"BM\")";
    h.off_bits = file.u32(bmp_field::off_bits);
    h.info_size = file.u32(bmp_field::info_size);
    if (h.info_size == bmp_info_os2) {
        if (!file.holds(0, bmp_file_header_size + bmp_info_os2))
            return "the file ends inside its OS/2 header";
        h.os2 = true;
        h.width = file.u16(18);
        h.height = file.u16(20);
        h.bits = file.u16(24);
        h.table_start = bmp_file_header_size + bmp_info_os2;
        return {};
    }
    if (h.info_size != bmp_info_v3 && h.info_size != 52 && h.info_size != 56 &&
        h.info_size != bmp_info_v4 && h.info_size != bmp_info_v5) {
        return "an information header of " + num(h.info_size) +
               " bytes (known: 12, 40, 52, 56, 108, 124)";
    }
    if (!file.holds(0, bmp_file_header_size + std::uint64_t{h.info_size}))
        return "the file ends inside its information header";
    const auto width = static_cast<std::int32_t>(file.u32(bmp_field::width));
    const auto height = static_cast<std::int32_t>(file.u32(bmp_field::height));
    if (width < 0) return "a negative width (" + std::to_string(width) + ")";
    h.width = static_cast<std::uint32_t>(width);
    h.top_down = height < 0;
    h.height =
        height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
    h.bits = file.u16(bmp_field::bit_count);
    h.compression = file.u32(bmp_field::compression);
    h.size_image = file.u32(bmp_field::size_image);
    h.clr_used = file.u32(bmp_field::clr_used);
    h.table_start = bmp_file_header_size + h.info_size;
    if (h.compression == 3 && h.info_size == bmp_info_v3) h.table_start += mask_bytes;
    return {};
}

std::string check_layout(const Bytes& file, const Layout& h) {
    if (h.width == 0 || h.height == 0)
        return "a picture of " + num(h.width) + " x " + num(h.height) + " pixels";
    if (h.width > max_side || h.height > max_side) {
        return "a picture of " + num(h.width) + " x " + num(h.height) +
               " pixels (at most 65,535 each way)";
    }
    if (std::uint64_t{h.width} * h.height > max_pixels) {
        return "a picture of " + num(h.width) + " x " + num(h.height) +
               " pixels (more than 256 MiB of pixels)";
    }
    const std::uint32_t b = h.bits;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 24 && (b != 32 || h.os2))
        return num(b) + " bits per pixel (read: 1, 2, 4, 8, 24, 32)";
    switch (h.compression) {
        case 0:
            break;
        case 1:
        case 2:
            if (b != (h.compression == 1 ? 8u : 4u)) {
                return std::string(h.compression == 1 ? "RLE8" : "RLE4") + " compression at " +
                       num(b) + " bits per pixel";
            }
            if (h.top_down) return "RLE data with the lines stored top line first";
            break;
        case 3: {
            if (b != 32) return "bit-field compression at " + num(b) + " bits per pixel";
            if (!file.holds(masks_offset, mask_bytes)) return "the file ends inside its bit masks";
            const std::uint32_t red = file.u32(masks_offset);
            const std::uint32_t green = file.u32(masks_offset + 4);
            const std::uint32_t blue = file.u32(masks_offset + 8);
            if (red != 0x00FF0000 || green != 0x0000FF00 || blue != 0x000000FF)
                return "32-bit pixels with bit masks other than 8 bits of red, green and blue";
            break;
        }
        default:
            return "compression " + num(h.compression) + " (read: none, RLE8, RLE4, bit fields)";
    }
    if (h.off_bits < h.table_start || h.off_bits > file.size()) {
        return "the pixels' offset " + num(h.off_bits) +
               (h.off_bits < h.table_start ? " lies inside the header"
                                           : " lies beyond the end of the file");
    }
    return {};
}

// The palette of an indexed file, as many entries as the pixels' depth can index.
std::string read_palette(const Bytes& file, const Layout& h, Picture& p) {
    const std::uint32_t entry = h.os2 ? 3 : bmp_table_entry_size;
    const std::uint32_t depth_entries = 1u << h.bits;
    const std::uint32_t declared = h.os2 || h.clr_used == 0 ? depth_entries : h.clr_used;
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

// The row of the file that holds picture line y (top line 0).
std::uint64_t stored_row(const Layout& h, std::uint32_t y) {
    return h.top_down ? y : h.height - 1 - y;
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
        // Within the file, which `holds` has checked: the offset fits a size_t.
        const std::uint8_t* row =
            file.at(static_cast<std::size_t>(h.off_bits + stored_row(h, y) * row_bytes(h)));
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

// 24- and 32-bit pixels: an indexed picture of their colours, or their RGB bytes when
// they hold more than 256 (the picture then gives only the width and height, for the
// caller that reduces them).
BmpVariant read_true_colour(const Bytes& file, const Layout& h) {
    if (std::string why = check_rows(file, h); !why.empty()) return refused(why);
    const std::size_t count = std::size_t{h.width} * h.height;
    const std::uint32_t step = h.bits / 8;
    BmpVariant v;
    v.rgb.resize(count * 3);
    std::vector<std::uint64_t> seen(std::size_t{1} << 18);  // a bit for each of 2^24 colours
    std::uint32_t distinct = 0;
    for (std::uint32_t y = 0; y < h.height; ++y) {
        // Within the file, which `holds` has checked: the offset fits a size_t.
        const std::uint8_t* row =
            file.at(static_cast<std::size_t>(h.off_bits + stored_row(h, y) * row_bytes(h)));
        std::uint8_t* out = v.rgb.data() + std::size_t{y} * h.width * 3;
        for (std::uint32_t x = 0; x < h.width; ++x, row += step, out += 3) {
            out[0] = row[2];
            out[1] = row[1];
            out[2] = row[0];
            const std::uint32_t colour =
                std::uint32_t{row[2]} << 16 | std::uint32_t{row[1]} << 8 | row[0];
            std::uint64_t& word = seen[colour >> 6];
            const std::uint64_t bit = std::uint64_t{1} << (colour & 63);
            if ((word & bit) == 0) {
                word |= bit;
                ++distinct;
            }
        }
    }
    v.distinct_colours = distinct;
    v.picture.width = h.width;
    v.picture.height = h.height;
    if (distinct > 256) {
        v.kind = BmpVariant::Kind::refused;
        v.reason = "the " + num(h.bits) + "-bit pixels hold " + num(distinct) +
                   " distinct colours (at most 256)";
        return v;
    }
    Picture& p = v.picture;
    p.bits = distinct <= 16 ? 4 : 8;
    p.stride = h.width;
    p.pixels.resize(count);
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    index.reserve(512);
    for (std::size_t n = 0; n < count; ++n) {
        const std::uint8_t* c = v.rgb.data() + 3 * n;
        const std::uint32_t colour = std::uint32_t{c[0]} << 16 | std::uint32_t{c[1]} << 8 | c[2];
        const auto [it, added] = index.try_emplace(colour, static_cast<std::uint8_t>(p.colours));
        if (added) {
            p.palette[p.colours] = {c[0], c[1], c[2]};
            ++p.colours;
        }
        p.pixels[n] = it->second;
    }
    v.rgb.clear();
    v.rgb.shrink_to_fit();
    v.kind = BmpVariant::Kind::picture;
    return v;
}

}  // namespace

BmpVariant read_bmp_variant(const std::uint8_t* bytes, std::size_t size) {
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
        // bottom line first) that it refuses: its reason stands.
        const Error e = info.convertible.error();
        if (e != Error::os2_bmp && e != Error::unsupported_bmp_header &&
            e != Error::compressed_bmp && e != Error::unsupported_depth &&
            e != Error::top_down_bmp && e != Error::bad_dimensions) {
            return refused(info.convertible.message());
        }
    }

    const Bytes file(bytes, size);
    Layout h;
    if (std::string why = read_layout(file, h); !why.empty()) return refused(why);
    if (std::string why = check_layout(file, h); !why.empty()) return refused(why);
    if (h.bits >= 24) return read_true_colour(file, h);

    BmpVariant v;
    Picture& p = v.picture;
    if (std::string why = read_palette(file, h, p); !why.empty()) return refused(why);
    if (h.compression == 0) {
        if (std::string why = check_rows(file, h); !why.empty()) return refused(why);
    }
    p.width = h.width;
    p.height = h.height;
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
