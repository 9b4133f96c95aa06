/*
 * Builds a MAG file from a picture by the plainest route, comparing each two-byte unit directly
 * with earlier ones. Rows are first padded to whole lines, then turned into one flag per unit plus
 * the literal bytes of units that match nothing. The flag bytes are next XORed with those of the
 * line above and split into a bitmap and its non-zero bytes. Last come the header text, header,
 * palette and sections, with offsets computed from the section sizes.
 */
#include "reference_mag.hpp"

#include <array>

namespace korumi::test {

namespace {

struct Offset {
    int dx, dy;
};
// Flag value -> units left, lines up.
constexpr std::array<Offset, 16> offsets = {{{0, 0},
                                             {1, 0},
                                             {2, 0},
                                             {4, 0},
                                             {0, 1},
                                             {1, 1},
                                             {0, 2},
                                             {1, 2},
                                             {2, 2},
                                             {0, 4},
                                             {1, 4},
                                             {2, 4},
                                             {0, 8},
                                             {1, 8},
                                             {2, 8},
                                             {0, 16}}};
// Flag values in the order they are tried. The first match wins, so reordering them changes the
// output bytes even though the picture decodes the same.
constexpr std::array<int, 15> tries = {1, 4, 5, 6, 7, 9, 10, 2, 8, 11, 12, 13, 14, 3, 15};

std::size_t row_bytes_of(const Picture& p) {
    return p.bits == 8 ? p.width : (p.width + 1) / 2;
}

// The picture's lines as the format sees them: the row, the padding pixel of an odd
// 16-colour width cleared, zeros up to a multiple of 4 bytes.
std::vector<Bytes> mag_lines(const Picture& p) {
    const std::size_t row_bytes = row_bytes_of(p);
    // A multiple of 4 bytes makes the units per line even, so each line fills whole flag bytes. A
    // 4-bit width of 5 takes 3 bytes, padded to 4.
    const std::size_t stride = (row_bytes + 3) / 4 * 4;
    std::vector<Bytes> lines;
    for (const Bytes& row : p.rows) {
        Bytes line(stride, 0);
        std::copy(row.begin(), row.begin() + row_bytes, line.begin());
        if (p.bits == 4 && p.width % 2 == 1) line[row_bytes - 1] &= 0xF0;
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

// Needs at least one row, since the unit count comes from the first line.
ReferenceSections reference_sections(const Picture& p) {
    const std::vector<Bytes> lines = mag_lines(p);
    const int units = static_cast<int>(lines[0].size() / 2);
    auto unit = [&](int x, int y) {
        return std::array<std::uint8_t, 2>{lines[y][2 * x], lines[y][2 * x + 1]};
    };

    ReferenceSections s;
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < units; ++x) {
            int flag = 0;
            for (int v : tries) {
                const Offset o = offsets[v];
                // The bounds are tested first, so a source left of or above the picture is never
                // read.
                if (o.dx <= x && o.dy <= y && unit(x - o.dx, y - o.dy) == unit(x, y)) {
                    flag = v;
                    break;
                }
            }
            // The left unit of a pair takes the high four bits and starts a new byte.
            if (x % 2 == 0)
                s.flag_bytes.push_back(static_cast<std::uint8_t>(flag << 4));
            else
                s.flag_bytes.back() |= static_cast<std::uint8_t>(flag);
            if (flag == 0) {
                s.pixels.push_back(unit(x, y)[0]);
                s.pixels.push_back(unit(x, y)[1]);
            }
        }
    }
    // Flag bytes per line, hence the distance back to the byte directly above.
    const std::size_t width = units / 2;
    const std::size_t n = s.flag_bytes.size();
    // One bit per flag byte, rounded up to an even byte count: 17 flag bytes need 3, so 4 are
    // kept.
    s.flag_a.assign(((n + 7) / 8 + 1) / 2 * 2, 0);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t c = s.flag_bytes[i];
        // The first line has none above it and stays as it is. Equal bytes cancel to zero and cost
        // only a clear bit.
        if (i >= width) c ^= s.flag_bytes[i - width];
        if (c != 0) {
            s.flag_a[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
            s.flag_b.push_back(c);
        }
    }
    // Padded before the size is taken, so the header's size and the pixel offset include this
    // byte.
    if (s.flag_b.size() % 2 != 0) s.flag_b.push_back(0);
    return s;
}

Bytes reference_mag(const Picture& p, const std::string& header_text) {
    const ReferenceSections s = reference_sections(p);
    Bytes out(header_text.begin(), header_text.end());
    out.push_back(0x1A);
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const std::uint32_t entries = p.clr_used ? p.clr_used : (p.bits == 8 ? 256 : 16);
    // Offsets count from the header's first byte, after the 0x1A. With 5 entries flag_a starts at
    // 32 + 15 = 47.
    const std::uint32_t flag_a_offset = 32 + 3 * entries;
    const std::uint32_t flag_b_offset = flag_a_offset + static_cast<std::uint32_t>(s.flag_a.size());
    const std::uint32_t flag_b_size = static_cast<std::uint32_t>(s.flag_b.size());
    put(0, 3);
    put(p.bits == 8 ? 0x80 : 0, 1);
    put(0, 4);
    put(static_cast<std::uint32_t>(p.width - 1), 2);
    put(static_cast<std::uint32_t>(p.height - 1), 2);
    put(flag_a_offset, 4);
    put(flag_b_offset, 4);
    put(flag_b_size, 4);
    put(flag_b_offset + flag_b_size, 4);
    put(static_cast<std::uint32_t>(s.pixels.size()), 4);
    // Zero stays zero, and other levels get their low four bits set: 0x40 becomes 0x4F.
    auto fill = [](std::uint32_t level) {
        return static_cast<std::uint8_t>(level ? (level | 0x0F) : 0);
    };
    for (std::uint32_t n = 0; n < entries; ++n) {
        // Entries beyond the picture's colours are written black, keeping the palette at the
        // length the offsets assume.
        const std::uint32_t c = n < p.colours.size() ? p.colours[n] : 0;
        out.push_back(fill((c >> 8) & 0xFF));   // green
        out.push_back(fill((c >> 16) & 0xFF));  // red
        out.push_back(fill(c & 0xFF));          // blue
    }
    out.insert(out.end(), s.flag_a.begin(), s.flag_a.end());
    out.insert(out.end(), s.flag_b.begin(), s.flag_b.end());
    out.insert(out.end(), s.pixels.begin(), s.pixels.end());
    return out;
}

}  // namespace korumi::test
