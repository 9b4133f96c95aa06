// The reader of the BMP variants: each variant, written here from a plain picture, reads
// as the plain 4- or 8-bit file of the same pixels does; broken RLE data, more than 256
// colours and impossible headers are refused; plain files are left to the file encoder.
#include "bmp_variants.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "colour_reduction.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "picture_input.hpp"
#include "test_support.hpp"

namespace {

using korumi::Picture;
using korumi::picture::BmpVariant;
using korumi::picture::picture_from_bmp_variant;
using korumi::picture::PictureInput;
using korumi::picture::read_bmp_variant;
using korumi::test::Bytes;

BmpVariant read_variant(const Bytes& file) {
    return read_bmp_variant(file.data(), file.size());
}

// Expected pictures come from the library's own reader, so the variant reader is measured against
// separate code. The check is EXPECT because gtest's ASSERT macros need a function returning void;
// after a failed read the test goes on with whatever p holds.
Picture read_plain(const Bytes& file) {
    Picture p;
    const korumi::Result r =
        korumi::read_bmp(korumi::InputSource::memory(file.data(), file.size()), p);
    EXPECT_TRUE(r.ok()) << r.message();
    return p;
}

// The sizes and the colour count are fatal checks because the loops below index by them. A fatal
// failure ends this helper but not the test that called it, so statements after the call still
// run.
void expect_same(const Picture& got, const Picture& want) {
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    EXPECT_EQ(got.bits, want.bits);
    ASSERT_EQ(got.colours, want.colours);
    for (std::uint32_t n = 0; n < want.colours; ++n)
        EXPECT_EQ(got.palette[n], want.palette[n]) << n;
    // Entries past the colour count must be black; a reader that leaves stale bytes there fails
    // here even when no pixel uses them.
    for (std::uint32_t n = want.colours; n < 256; ++n)
        EXPECT_EQ(got.palette[n], (std::array<std::uint8_t, 3>{})) << n;
    // The buffer has to be exactly stride times height before at() is used on it; a short one
    // would be read past its end in the loop below.
    ASSERT_EQ(got.pixels.size(), std::size_t{got.stride} * got.height);
    for (std::uint32_t y = 0; y < want.height; ++y)
        for (std::uint32_t x = 0; x < want.width; ++x)
            ASSERT_EQ(got.at(x, y), want.at(x, y)) << "at " << x << ", " << y;
}

// The same colours at every pixel, whatever the palette's order.
void expect_same_look(const Picture& got, const Picture& want) {
    // Pixels are compared through each picture's own palette, so depth, colour count and entry
    // order may differ. Index 3 in one picture matches index 0 in the other when both entries hold
    // the same colour.
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    for (std::uint32_t y = 0; y < want.height; ++y)
        for (std::uint32_t x = 0; x < want.width; ++x)
            ASSERT_EQ(got.palette[got.at(x, y)], want.palette[want.at(x, y)])
                << "at " << x << ", " << y;
}

std::uint32_t colour_of(std::uint32_t n) {  // 0x00RRGGBB, distinct for every n below 256
    // The factor 37 is odd and so shares no divisor with 256, which makes the red byte alone
    // distinct for n from 0 to 255. For n = 10: 370 % 256 = 0x72, 910 % 256 = 0x8E, 530 % 256 =
    // 0x12, giving 0x00728E12. For n = 0 the colour is black.
    return (n * 37 % 256) << 16 | (n * 91 % 256) << 8 | (n * 53 % 256);
}

// A picture with runs, varied stretches and holes of index 0: one in the middle of a line,
// one at the end of a line, one across the end of a line into the next, a whole line, and
// the end of the bottom line.
korumi::test::Picture sample(int width, int height, unsigned bits, int levels) {
    // The holes have fixed places, so a picture needs at least 10 lines and more than 30 columns
    // to hold them all. The one at y 2 is six pixels long (x 10 to 15), above the four that rle_of
    // needs before it writes a delta. levels must be at least 2, since the values below are taken
    // modulo levels - 1.
    korumi::test::Picture t = korumi::test::make_picture(width, height, bits, [&](int x, int y) {
        const bool hole = (y == 2 && x >= 10 && x < 16) || (y == 8 && x >= 30) ||
                          (y == 6 && x >= 20) || (y == 5 && x < 25) || y == 9 ||
                          (y == 0 && x >= width - 4);
        if (hole) return 0;
        // The first nine pixels share one value, long enough for an RLE run. It is never 0, which
        // is kept for the holes: with 16 levels and y 3 it is 1 + 3 % 15 = 4.
        if (x < 9) return 1 + y % (levels - 1);
        // Steps of 7 make neighbours differ at most level counts, which gives absolute runs their
        // data. With 16 levels and y 1, x 10 gives 1 + 73 % 15 = 14 and x 11 gives 1 + 80 % 15 =
        // 6. With 2 levels the remainder is 0 everywhere, so the pixels outside the holes are all
        // 1.
        return 1 + (x * 7 + y * 3) % (levels - 1);
    });
    // The palette is replaced by `levels` distinct colours and the count is stored with it, so
    // that a reader finds that number of entries and not the full table of the depth.
    t.colours.clear();
    for (int n = 0; n < levels; ++n) t.colours.push_back(colour_of(static_cast<std::uint32_t>(n)));
    t.clr_used = static_cast<std::uint32_t>(levels);
    return t;
}

// Low byte first, as BMP fields are stored. Higher bits of v are dropped, and the vector must
// already reach at + 1, since nothing is grown or checked here.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The low half goes first: 0x00000356 becomes the bytes 56 03 00 00.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// How a variant file is laid out.
struct Form {
    // The tests also use 108 (V4) and 124 (V5), whose extra fields follow the 40 bytes laid out
    // the same way.
    std::uint32_t info_size = 40;  // 12: OS/2
    // It has to agree with the order in which the rows were written by rows_of, and it has no
    // effect on a 12-byte header, where file_of writes the plain height.
    bool top_down = false;
    unsigned bits = 8;
    // 0 is uncompressed, 1 RLE8, 2 RLE4, 3 bit fields. A 12-byte header has no field for it.
    std::uint32_t compression = 0;
    bool table = true;  // the picture's palette as the colour table
};

// The file of a form: headers, colour table (and masks of BI_BITFIELDS), then `data`.
Bytes file_of(const Form& f, const Picture& p, const Bytes& data) {
    // The two header families differ in field widths and in the size of a colour entry: three
    // bytes for OS/2, four otherwise.
    const bool os2 = f.info_size == 12;
    const std::uint32_t entry = os2 ? 3 : 4;
    const std::uint32_t entries = f.table ? p.colours : 0;
    // Masks take up room of their own only behind a 40-byte header. In a V4 or V5 header they lie
    // inside it, so counting 12 bytes there would push the colour table out of place.
    const std::uint32_t masks = f.compression == 3 && f.info_size == 40 ? 12 : 0;
    // With 200 colours and a 40-byte header the pixels begin at 14 + 40 + 800 = 854; an OS/2 file
    // of 256 colours has them at 14 + 12 + 768 = 794.
    const std::uint32_t off_bits = 14 + f.info_size + masks + entry * entries;
    // Everything up to the pixels starts as 0, so fields not written below, the fourth byte of
    // colour entries and the alpha mask of a V5 header among them, are 0.
    Bytes b(off_bits, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, off_bits);
    put32(b, 14, f.info_size);
    if (os2) {
        put16(b, 18, p.width);
        put16(b, 20, p.height);
        put16(b, 22, 1);
        put16(b, 24, f.bits);
    } else {
        put32(b, 18, p.width);
        // A negative height marks rows stored top line first. The unsigned subtraction wraps to
        // its two's complement form: 11 lines become 0xFFFFFFF5, which is -11.
        put32(b, 22, f.top_down ? 0u - p.height : p.height);
        put16(b, 26, 1);
        put16(b, 28, f.bits);
        put32(b, 30, f.compression);
        put32(b, 34, static_cast<std::uint32_t>(data.size()));
        // With no colour table the count is 0, so it matches the room left in front of the pixels.
        put32(b, 46, entries);
        // One offset serves both layouts: 54 is 14 + 40, the first byte after a 40-byte header and
        // also the place of the red mask inside a V4 or V5 one.
        if (f.compression == 3) {
            put32(b, 54, 0x00FF0000);
            put32(b, 58, 0x0000FF00);
            put32(b, 62, 0x000000FF);
        }
    }
    for (std::uint32_t n = 0; n < entries; ++n) {
        // Entries are stored blue, green, red, the reverse of the palette's order. The pointer
        // must not outlive the loop, because the insertion of the data below can move the buffer.
        std::uint8_t* e = &b[14 + f.info_size + masks + entry * n];
        e[0] = p.palette[n][2];
        e[1] = p.palette[n][1];
        e[2] = p.palette[n][0];
    }
    b.insert(b.end(), data.begin(), data.end());
    // The file size can be filled in only now that the pixel data has been appended.
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    return b;
}

// Uncompressed rows: indexes packed at `bits`, or the palette's colours at 24 or 32 bits.
Bytes rows_of(const Picture& p, unsigned bits, bool top_down) {
    // Rows are padded to a multiple of 4 bytes. For 37 pixels, 24 bits need 111 bytes and take
    // (888 + 31) / 32 * 4 = 112; 1 bit takes (37 + 31) / 32 * 4 = 8.
    const std::size_t row_bytes = (std::size_t{p.width} * bits + 31) / 32 * 4;
    Bytes out;
    for (std::uint32_t n = 0; n < p.height; ++n) {
        // The picture counts lines from the top, while a BMP file normally starts with the bottom
        // one.
        const std::uint32_t y = top_down ? n : p.height - 1 - n;
        Bytes row(row_bytes, 0);
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::uint8_t v = p.at(x, y);
            if (bits >= 24) {
                const auto& c = p.palette[v];
                row[x * bits / 8] = c[2];
                row[x * bits / 8 + 1] = c[1];
                row[x * bits / 8 + 2] = c[0];
                // The fourth byte is set to a value that is not 0, so a reader that mixed it into
                // a colour would give wrong pixels.
                if (bits == 32) row[x * 4 + 3] = 0xFF;
            } else {
                const std::size_t bit = std::size_t{x} * bits;
                // The leftmost pixel takes the highest bits of a byte. At 4 bits the shift is 4
                // for even x and 0 for odd x; at 2 bits, x 1 gives 8 - 2 - 2 = 4. The index must
                // fit in `bits` bits, or it would spill into its neighbour.
                row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

// Tallies of the codes written, which let a test prove that its data really holds the kinds of
// code it means to exercise.
struct RleCounts {
    int runs = 0, absolutes = 0, ends_of_line = 0, deltas_right = 0, deltas_up = 0;
};

// RLE8 or RLE4 data of a picture: runs of 3 or more equal pixels, absolute runs of 3 or
// more others (1 or 2 as short runs), holes of 4 or more zeros skipped with a delta, zeros
// to the end of a line skipped with an end of line (or a delta up, when the next line begins
// with zeros up to the same column), zeros to the end of the bottom line with the end of
// the bitmap.
Bytes rle_of(const Picture& p, bool four, RleCounts& counts) {
    Bytes out;
    const std::uint32_t w = p.width;
    // The column lives outside the line loop because a delta up keeps it: the next line then
    // starts where this one stopped.
    std::uint32_t x = 0;
    for (std::uint32_t line = 0; line < p.height; ++line) {
        // RLE data runs from the bottom line upwards, so the first line written is the one with
        // the highest y.
        const std::uint32_t y = p.height - 1 - line;
        const auto px = [&](std::uint32_t at) { return p.at(at, y); };
        const auto zeros_from = [&](std::uint32_t at) {
            std::uint32_t n = 0;
            while (at + n < w && px(at + n) == 0) ++n;
            return n;
        };
        // The result is at least 1 and at most 255, the largest count that fits in the code's
        // single byte.
        const auto same_from = [&](std::uint32_t at) {
            std::uint32_t n = 1;
            while (at + n < w && n < 255 && px(at + n) == px(at)) ++n;
            return n;
        };
        bool moved_up = false;
        while (x < w) {
            // Holes are looked for before runs; otherwise long stretches of zeros would be written
            // as runs and no delta would appear in the data.
            const std::uint32_t zeros = zeros_from(x);
            if (x + zeros == w) {
                // The delta up is correct only if the pixels it jumps over in the next line, those
                // left of x, are zeros too. At x 0 an end of line does the same job. On the last
                // line there is no next one, and the false start value also keeps y - 1 from
                // wrapping below 0.
                bool next_starts_with_zeros = line + 1 < p.height && x > 0;
                for (std::uint32_t n = 0; next_starts_with_zeros && n < x; ++n)
                    next_starts_with_zeros = p.at(n, y - 1) == 0;
                if (next_starts_with_zeros) {
                    // Escape 0, 2 moves by the two bytes after it: 0 to the right, 1 up. No end of
                    // line may follow, since that would go up a second line.
                    out.insert(out.end(), {0, 2, 0, 1});
                    ++counts.deltas_up;
                    moved_up = true;
                }
                break;
            }
            if (zeros >= 4) {
                // A delta holds its distance in one byte. A longer hole goes round the loop again:
                // of 257 zeros, 255 are skipped here and the remaining 2 are written as pixels.
                const std::uint32_t dx = std::min<std::uint32_t>(zeros, 255);
                out.insert(out.end(), {0, 2, static_cast<std::uint8_t>(dx), 0});
                ++counts.deltas_right;
                x += dx;
                continue;
            }
            const std::uint32_t same = same_from(x);
            if (same >= 3) {
                out.push_back(static_cast<std::uint8_t>(same));
                // Multiplying by 17 copies the index into both nibbles, so 5 becomes 0x55. The
                // RLE4 run then alternates between two equal values.
                out.push_back(static_cast<std::uint8_t>(four ? px(x) * 17 : px(x)));
                ++counts.runs;
                x += same;
                continue;
            }
            // The stretch stops where a run of 3 or a hole of 4 begins, so those keep their own
            // codes. It can be cut at 255 as well, with the rest taken in the next pass.
            std::uint32_t k = 0;  // pixels up to the next run, hole or end
            while (x + k < w && k < 255 && same_from(x + k) < 3 && zeros_from(x + k) < 4) ++k;
            if (k == 0) k = 1;
            // An absolute run must have 3 pixels or more: after the escape byte 0, the values 0, 1
            // and 2 mean end of line, end of bitmap and delta.
            if (k >= 3) {
                out.push_back(0);
                out.push_back(static_cast<std::uint8_t>(k));
                Bytes data;
                // RLE8 takes one byte per pixel, RLE4 two pixels per byte with the left one in the
                // high nibble. Pixels 1 2 3 4 5 become 0x12 0x34 0x50.
                for (std::uint32_t n = 0; n < k; ++n) {
                    if (!four)
                        data.push_back(px(x + n));
                    else if (n % 2 == 0)
                        data.push_back(static_cast<std::uint8_t>(px(x + n) << 4));
                    else
                        data.back() |= px(x + n);
                }
                // Absolute data is padded to an even number of bytes. Without the filler the
                // reader would take the next code one byte too late.
                if (data.size() % 2 == 1) data.push_back(0);
                out.insert(out.end(), data.begin(), data.end());
                ++counts.absolutes;
            } else if (four) {
                // An RLE4 run alternates its two nibbles, so two different pixels fit in one code:
                // 3 and 9 become 02 39. For a single pixel the low nibble is not drawn and stays
                // 0.
                const std::uint8_t second = k == 2 ? px(x + 1) : 0;
                out.push_back(static_cast<std::uint8_t>(k));
                out.push_back(static_cast<std::uint8_t>(px(x) << 4 | second));
                ++counts.runs;
            } else {
                // An RLE8 run repeats one value, so two different pixels need two runs of length
                // 1: 3 and 9 become 01 03 01 09.
                for (std::uint32_t n = 0; n < k; ++n) out.insert(out.end(), {1, px(x + n)});
                counts.runs += static_cast<int>(k);
            }
            x += k;
        }
        // Skips both the reset of the column and the end of line code.
        if (moved_up) continue;  // x stays: the next line goes on from it
        x = 0;
        // The last line gets no end of line; the end of bitmap after the loop closes it.
        if (line + 1 == p.height) break;
        out.insert(out.end(), {0, 0});
        ++counts.ends_of_line;
    }
    out.insert(out.end(), {0, 1});
    return out;
}

struct IndexedCase {
    const char* name;
    Form form;
    // It can differ from form.bits: the 1- and 2-bit forms are expected to read as 4-bit pictures.
    unsigned plain_bits;  // of the plain file of the same pixels
    int levels;           // colours in use
    int width, height;
};

class IndexedVariant : public testing::TestWithParam<IndexedCase> {};

// The sample is first read as a plain file, then that picture is laid out again in the form under
// test. Whatever the variant reader returns must match the first reading in depth, palette and
// indexes.
TEST_P(IndexedVariant, ReadsAsThePlainFileOfTheSamePixels) {
    const IndexedCase& c = GetParam();
    const Picture want =
        read_plain(korumi::test::make_bmp(sample(c.width, c.height, c.plain_bits, c.levels)));
    // The palette must have its full number of colours, because file_of takes the size of the
    // colour table from it.
    ASSERT_EQ(want.colours, static_cast<std::uint32_t>(c.levels));
    RleCounts counts;
    const Bytes data = c.form.compression == 1 || c.form.compression == 2
                           ? rle_of(want, c.form.compression == 2, counts)
                           : rows_of(want, c.form.bits, c.form.top_down);
    // Guards the test itself: if the sample or rle_of changed so that a kind of code no longer
    // occurred, the comparison below could still pass without having tried it.
    if (c.form.compression != 0) {
        EXPECT_GT(counts.runs, 0);
        EXPECT_GT(counts.absolutes, 0);
        EXPECT_GT(counts.ends_of_line, 0);
        EXPECT_GT(counts.deltas_right, 0);
        EXPECT_GT(counts.deltas_up, 0);
    }
    const BmpVariant v = read_variant(file_of(c.form, want, data));
    ASSERT_EQ(v.kind, BmpVariant::Kind::picture) << v.reason;
    expect_same(v.picture, want);
    // Indexed files come back as a picture with a palette; direct colours are filled in for
    // true-colour files.
    EXPECT_TRUE(v.rgba.empty());
}

// The OS/2 cases use the full 256, 16 or 2 colours because that header has no colour count, so the
// table's size follows from the depth. The cases 300 pixels wide go past 255, the most one code
// can count, so their long varied stretches are split over several absolute runs.
INSTANTIATE_TEST_SUITE_P(
    Kinds, IndexedVariant,
    testing::Values(IndexedCase{"top_down_8", {40, true, 8, 0}, 8, 200, 37, 11},
                    IndexedCase{"top_down_4", {40, true, 4, 0}, 4, 16, 37, 11},
                    IndexedCase{"top_down_v5", {124, true, 8, 0}, 8, 40, 37, 11},
                    IndexedCase{"rle8", {40, false, 8, 1}, 8, 200, 37, 11},
                    IndexedCase{"rle8_wide", {40, false, 8, 1}, 8, 7, 300, 12},
                    IndexedCase{"rle8_v5", {124, false, 8, 1}, 8, 50, 37, 11},
                    IndexedCase{"rle4", {40, false, 4, 2}, 4, 16, 37, 11},
                    IndexedCase{"rle4_v4", {108, false, 4, 2}, 4, 5, 300, 12},
                    IndexedCase{"os2_8", {12, false, 8, 0}, 8, 256, 37, 11},
                    IndexedCase{"os2_4", {12, false, 4, 0}, 4, 16, 37, 11},
                    IndexedCase{"os2_1", {12, false, 1, 0}, 4, 2, 37, 11},
                    IndexedCase{"bits_1", {40, false, 1, 0}, 4, 2, 37, 11},
                    IndexedCase{"bits_1_top_down", {40, true, 1, 0}, 4, 2, 37, 11},
                    IndexedCase{"bits_2", {40, false, 2, 0}, 4, 4, 37, 11},
                    IndexedCase{"bits_2_v5", {124, false, 2, 0}, 4, 3, 37, 11}),
    [](const testing::TestParamInfo<IndexedCase>& info) { return std::string(info.param.name); });

// Indexes renumbered in the order of their first appearance, top line first: the order
// in which a reader of 24- and 32-bit pixels finds the colours.
korumi::test::Picture in_order_of_appearance(korumi::test::Picture t, int width, int height,
                                             const Picture& plain) {
    // -1 marks an index not met yet; index 0 is a valid new number and could not serve for that.
    std::vector<int> order(256, -1);
    std::vector<std::uint8_t> pixels;
    int next = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v =
                plain.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // If the top line begins 5 5 2, old index 5 becomes 0 and old index 2 becomes 1, so
            // the pixels start 0 0 1.
            if (order[v] < 0) order[v] = next++;
            pixels.push_back(static_cast<std::uint8_t>(order[v]));
        }
    korumi::test::Picture r = korumi::test::picture_from(width, height, t.bits, pixels);
    r.colours.assign(static_cast<std::size_t>(next), 0);
    // Turns the mapping round to move the colours along with their indexes. Colours that no pixel
    // uses are dropped, as a reader of direct colours cannot know of them.
    for (int n = 0; n < 256; ++n)
        if (order[n] >= 0)
            r.colours[static_cast<std::size_t>(order[n])] = t.colours[static_cast<std::size_t>(n)];
    r.clr_used = static_cast<std::uint32_t>(next);
    return r;
}

struct TrueColourCase {
    const char* name;
    Form form;
    // The depth expected once the colours are counted: 4 up to 16 colours, 8 above that.
    unsigned plain_bits;
    int levels;
};

class TrueColourVariant : public testing::TestWithParam<TrueColourCase> {};

// Both steps of reading are covered: the header and pixels give direct colours, then
// picture_from_bmp_variant counts them and builds the palette. The expected picture is the sample
// renumbered, since the palette order is lost in files of 24 or 32 bits.
TEST_P(TrueColourVariant, ReadsAsThePlainFileWithTheColoursInOrderOfAppearance) {
    const TrueColourCase& c = GetParam();
    const korumi::test::Picture t = sample(37, 11, c.plain_bits, c.levels);
    const Picture first = read_plain(korumi::test::make_bmp(t));
    const Picture want =
        read_plain(korumi::test::make_bmp(in_order_of_appearance(t, 37, 11, first)));
    ASSERT_EQ(want.bits, c.plain_bits);
    const Bytes file = file_of(c.form, first, rows_of(first, c.form.bits, c.form.top_down));
    const BmpVariant v = read_variant(file);
    ASSERT_EQ(v.kind, BmpVariant::Kind::true_colour) << v.reason;
    // No indexes exist yet at this stage; the palette is made in the next step.
    EXPECT_TRUE(v.picture.pixels.empty());
    const PictureInput in = picture_from_bmp_variant(file.data(), file.size(), {});
    ASSERT_EQ(in.kind, PictureInput::Kind::picture) << in.error;
    expect_same(in.picture, want);
}

// The cases with 16 and 17 colours stand on either side of the limit between 4 and 8 bits. None
// has a colour table, so the pixels follow the headers, or the masks after a 40-byte header.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TrueColourVariant,
    testing::Values(TrueColourCase{"bits_24_16_colours", {40, false, 24, 0, false}, 4, 16},
                    TrueColourCase{"bits_24_17_colours", {40, false, 24, 0, false}, 8, 17},
                    TrueColourCase{
                        "bits_24_many_colours_top_down", {40, true, 24, 0, false}, 8, 256},
                    TrueColourCase{"bits_24_os2", {12, false, 24, 0, false}, 8, 100},
                    TrueColourCase{"bits_32", {40, false, 32, 0, false}, 8, 200},
                    TrueColourCase{"bits_32_bitfields", {40, false, 32, 3, false}, 4, 9},
                    TrueColourCase{"bits_32_bitfields_v5", {124, true, 32, 3, false}, 8, 60}),
    [](const testing::TestParamInfo<TrueColourCase>& info) {
        return std::string(info.param.name);
    });

// Reading succeeds with all pixels, and the refusal comes from the step that turns them into a
// picture. That keeps the direct colours available to a caller that wants to reduce them.
TEST(BmpVariants, MoreThan256ColoursAreRefusedWithTheirCountAndPixels) {
    for (const unsigned bits : {24u, 32u}) {
        const std::uint32_t w = 20, h = 15;  // 300 pixels, each of its own colour
        Bytes data;
        std::vector<std::uint8_t> want_rgb;
        const std::size_t row_bytes = (w * bits + 31) / 32 * 4;
        std::vector<Bytes> rows(h, Bytes(row_bytes, 0));
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                // The pixel's number split over red and green makes it unique: 299 is 0x12B, so
                // red is 0x2B and green 1.
                const std::uint32_t n = y * w + x;
                const std::uint8_t r = static_cast<std::uint8_t>(n),
                                   g = static_cast<std::uint8_t>(n >> 8), b = 7;
                want_rgb.insert(want_rgb.end(), {r, g, b});
                std::uint8_t* px = &rows[y][x * bits / 8];
                px[0] = b;
                px[1] = g;
                px[2] = r;
            }
        // The rows were built top line first and are appended in reverse, as the file stores the
        // bottom line first.
        for (std::uint32_t n = 0; n < h; ++n)
            data.insert(data.end(), rows[h - 1 - n].begin(), rows[h - 1 - n].end());
        Picture shape;
        shape.width = w;
        shape.height = h;
        const Bytes file = file_of({40, false, bits, 0, false}, shape, data);
        const BmpVariant v = read_variant(file);
        EXPECT_EQ(v.kind, BmpVariant::Kind::true_colour);
        // Alpha is expected as 255 at 32 bits too, although the fourth byte in the file was left
        // at 0.
        std::vector<std::uint8_t> want_rgba;
        for (std::size_t n = 0; n < want_rgb.size(); n += 3)
            want_rgba.insert(want_rgba.end(), {want_rgb[n], want_rgb[n + 1], want_rgb[n + 2], 255});
        EXPECT_EQ(v.rgba, want_rgba);
        EXPECT_EQ(v.width, w);
        EXPECT_EQ(v.height, h);
        const PictureInput in = picture_from_bmp_variant(file.data(), file.size(), {});
        EXPECT_EQ(in.kind, PictureInput::Kind::failed);
        EXPECT_NE(in.error.find("300 colours"), std::string::npos) << in.error;
    }
}

// An 8 x 3 RLE picture (16 colours) with the data given.
Bytes rle_file(bool four, const Bytes& data) {
    // Width and height set the bounds that the broken data oversteps: lines of 8 pixels, 3 of
    // them. The 16 entries cover the indexes used at both depths.
    Picture shape;
    shape.width = 8;
    shape.height = 3;
    shape.colours = 16;
    return file_of({40, false, four ? 4u : 8u, four ? 2u : 1u}, shape, data);
}

struct BrokenRle {
    const char* name;
    bool four;
    Bytes data;
};

class BrokenRleData : public testing::TestWithParam<BrokenRle> {};

TEST_P(BrokenRleData, IsRefused) {
    const BmpVariant v = read_variant(rle_file(GetParam().four, GetParam().data));
    EXPECT_EQ(v.kind, BmpVariant::Kind::refused);
    EXPECT_FALSE(v.reason.empty());
}

// The overruns go just past the 8 x 3 picture: a run of 9, 5 + 4 pixels in one line, or a pixel
// after three ends of line. A delta may not leave the picture even if nothing is drawn there. The
// truncated cases stop inside a code; 0 3 1 2 3 has its three pixels but lacks the filler byte
// that makes them even.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenRleData,
    testing::Values(
        BrokenRle{"run_past_the_line", false, {9, 1, 0, 1}},
        BrokenRle{"run_past_the_line_after_pixels", false, {5, 1, 4, 2, 0, 1}},
        BrokenRle{"absolute_past_the_line", false, {0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 1}},
        BrokenRle{"rle4_run_past_the_line", true, {9, 0x12, 0, 1}},
        BrokenRle{
            "rle4_absolute_past_the_line", true, {0, 9, 0x12, 0x34, 0x56, 0x78, 0x90, 0, 0, 1}},
        BrokenRle{"past_the_last_line", false, {0, 0, 0, 0, 0, 0, 1, 1, 0, 1}},
        BrokenRle{"delta_past_the_line", false, {0, 2, 9, 0, 0, 1}},
        BrokenRle{"delta_past_the_top", false, {0, 2, 0, 4, 0, 1}},
        BrokenRle{"no_end_of_bitmap", false, {8, 1, 0, 0}}, BrokenRle{"empty", false, {}},
        BrokenRle{"truncated_escape", false, {8, 1, 0}},
        BrokenRle{"truncated_delta", false, {0, 2, 1}},
        BrokenRle{"truncated_absolute_run", false, {0, 5, 1, 2, 3}},
        BrokenRle{"absolute_run_without_its_padding", false, {0, 3, 1, 2, 3}},
        BrokenRle{"rle4_truncated_absolute_run", true, {0, 6, 0x12, 0x34}}),
    [](const testing::TestParamInfo<BrokenRle>& info) { return std::string(info.param.name); });

TEST(BmpVariants, RleCodesPlaceThePixelsTheyName) {
    // Bottom line: 2 x 5, an absolute run 1 2 3, end of line; middle: a delta of 3 right
    // and 1 up, so the top line begins at x 3 with 4 x 9; end of bitmap.
    const BmpVariant v =
        read_variant(rle_file(false, {2, 5, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 3, 1, 4, 9, 0, 1}));
    ASSERT_EQ(v.kind, BmpVariant::Kind::picture) << v.reason;
    // Rows are listed top line first, so the first codes of the data show up in the last row.
    // Pixels that no code touches are 0.
    const std::vector<std::vector<int>> want = {
        {0, 0, 0, 9, 9, 9, 9, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {5, 5, 1, 2, 3, 0, 0, 0}};
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(v.picture.at(x, y), want[y][x]) << x << ", " << y;
    // RLE4: a run alternates the two nibbles; an absolute run of 3 takes 2 bytes.
    const BmpVariant v4 = read_variant(rle_file(true, {5, 0x1A, 0, 3, 0x23, 0x40, 0, 1}));
    ASSERT_EQ(v4.kind, BmpVariant::Kind::picture) << v4.reason;
    // The run 05 1A gives 1 10 1 10 1, then 0x23 0x40 gives 2 3 4 with the last nibble unused. Two
    // data bytes are already even, so no filler follows. The line is y 2, the bottom one.
    const std::vector<int> bottom = {1, 10, 1, 10, 1, 2, 3, 4};
    for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(v4.picture.at(x, 2), bottom[x]) << x;
}

// Indices past a short colour table name black entries of the picture's palette, so that
// the picture encodes (as the file encoder takes such files).
TEST(BmpVariants, IndicesPastAShortTableAreEntriesOfThePalette) {
    // The table has 3 entries, while the data names index 2 and then index 9. At RLE4 the same
    // bytes 02 and 09 alternate with 0, so the highest index is 9 at both depths.
    Picture shape;
    shape.width = 8;
    shape.height = 3;
    shape.colours = 3;
    shape.palette[2] = {0x10, 0x20, 0x30};
    for (const bool four : {false, true}) {
        SCOPED_TRACE(four ? "RLE4" : "RLE8");
        const BmpVariant v = read_variant(
            file_of({40, false, four ? 4u : 8u, four ? 2u : 1u}, shape, {2, 2, 4, 9, 0, 1}));
        ASSERT_EQ(v.kind, BmpVariant::Kind::picture) << v.reason;
        // The count grows to the highest index used plus one, 9 + 1, so that no pixel points past
        // the palette.
        EXPECT_EQ(v.picture.colours, 10u);
        EXPECT_EQ(v.picture.palette[2], shape.palette[2]);
        EXPECT_EQ(v.picture.palette[9], (std::array<std::uint8_t, 3>{0, 0, 0}));
        std::vector<std::uint8_t> mag;
        korumi::OutputSink sink = korumi::OutputSink::memory(mag);
        const korumi::Result r = korumi::encode_mag(
            v.picture, korumi::build_header_text({"PC98", "RLE", ""}), sink, {true});
        EXPECT_TRUE(r.ok()) << r.message();
    }
}

TEST(BmpVariants, PlainFilesAreLeftToTheFileEncoder) {
    for (const std::string& name : korumi::test::convertible_fixtures()) {
        const Bytes file = korumi::test::read_file(korumi::test::data_file(name));
        EXPECT_EQ(read_variant(file).kind, BmpVariant::Kind::plain) << name;
    }
    const Bytes plain = korumi::test::make_bmp(sample(37, 11, 4, 16));
    EXPECT_EQ(read_variant(plain).kind, BmpVariant::Kind::plain);
    EXPECT_EQ(read_variant(korumi::test::laid_out(plain, 124, 10)).kind, BmpVariant::Kind::plain);
    EXPECT_EQ(read_variant(korumi::test::laid_out(plain, 108, 0)).kind, BmpVariant::Kind::plain);
}

// Headers that cannot be read, each refused before anything of the size it claims.
TEST(BmpVariants, ImpossibleHeadersAreRefused) {
    Picture one;
    one.width = 4;
    one.height = 2;
    one.colours = 2;
    // Two rows of 4 bytes behind 14 + 40 + 8 = 62 bytes of headers and table, 70 bytes in total.
    // The check below that it reads ties each later refusal made from it to the one thing changed.
    const Bytes good = file_of({40, true, 8, 0}, one, Bytes(8, 1));
    ASSERT_EQ(read_variant(good).kind, BmpVariant::Kind::picture);
    // Copies the good file and overwrites one field at its byte offset: 10 the pixels' offset, 14
    // the header size, 18 the width, 22 the height, 28 the depth, 30 the compression. Fields of 16
    // bits need bytes = 2, or the field after them would be changed as well.
    const auto with = [&](std::size_t at, std::uint32_t v, int bytes = 4) {
        Bytes b = good;
        if (bytes == 2)
            put16(b, at, v);
        else
            put32(b, at, v);
        return b;
    };
    Bytes short_rows = good;
    short_rows.pop_back();
    // Two bytes of data behind a claim of over 4 billion pixels. Both sides are below the refused
    // 65,536, so it is not the case of an overlong side again.
    Bytes huge_rle = rle_file(false, {0, 1});
    put32(huge_rle, 18, 65535);
    put32(huge_rle, 22, 65535);
    // 30 bytes end inside the 40-byte header, which would reach to byte 54.
    Bytes short_file(good.begin(), good.begin() + 30);
    // The top-down RLE8 case relies on the good file having a negative height. With a header of 64
    // bytes the pixels could start at 78 at the earliest, yet the offset says 62. At 16 bits two
    // rows need 16 bytes where 8 are stored.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"16 bits, rows beyond the end", with(28, 16, 2)},
        {"width 0", with(18, 0)},
        {"height 0", with(22, 0)},
        {"width 65,536", with(18, 65536)},
        {"height -65,536", with(22, 0u - 65536)},
        {"negative width", with(18, 0u - 4)},
        {"compression 4", with(30, 4)},
        {"RLE8 stored top line first", with(30, 1)},
        {"bit fields at 8 bits", with(30, 3)},
        {"header of 64 bytes, the pixels' offset inside it", with(14, 64)},
        {"header of 66 bytes", with(14, 66)},
        {"pixels offset beyond the file", with(10, 1000)},
        {"pixels offset inside the header", with(10, 20)},
        {"rows beyond the end", short_rows},
        {"65,535 x 65,535 RLE", huge_rle},
        {"header cut short", short_file},
        {"no BM", with(0, 0x4142, 2)},
    };
    for (const auto& [name, file] : cases) {
        const BmpVariant v = read_variant(file);
        EXPECT_EQ(v.kind, BmpVariant::Kind::refused) << name;
        EXPECT_FALSE(v.reason.empty()) << name;
    }
    // Null data with length 0 is refused like an unreadable file, with no exception expected.
    EXPECT_EQ(read_bmp_variant(nullptr, 0).kind, BmpVariant::Kind::refused);
}

// A file of 16- or 32-bit pixels, one row of `values`, with the masks given after a 40-byte
// header (BI_BITFIELDS, or BI_ALPHABITFIELDS with four) or inside a V5 one.
Bytes bitfield_file(unsigned bits, std::uint32_t info_size, std::uint32_t compression,
                    const std::vector<std::uint32_t>& masks,
                    const std::vector<std::uint32_t>& values) {
    // Masks add to the file's length only behind a 40-byte header: 12 bytes for three, 16 for
    // four. A larger header must have room for them inside.
    const std::uint32_t after = info_size == 40 ? 4 * static_cast<std::uint32_t>(masks.size()) : 0;
    const std::uint32_t off_bits = 14 + info_size + after;
    // Three 16-bit values take 6 bytes and are padded to 8.
    const std::size_t row = (values.size() * bits / 8 + 3) / 4 * 4;
    Bytes b(off_bits + row, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, off_bits);
    put32(b, 14, info_size);
    put32(b, 18, static_cast<std::uint32_t>(values.size()));
    put32(b, 22, 1);
    put16(b, 26, 1);
    put16(b, 28, bits);
    put32(b, 30, compression);
    // The masks follow each other from byte 54 in the order red, green, blue, alpha, in both
    // layouts. They are written whatever the compression says, which lets a test put masks into a
    // file that should not use them.
    for (std::size_t n = 0; n < masks.size(); ++n) put32(b, 54 + 4 * n, masks[n]);
    for (std::size_t n = 0; n < values.size(); ++n) {
        if (bits == 16)
            put16(b, off_bits + 2 * n, values[n]);
        else
            put32(b, off_bits + 4 * n, values[n]);
    }
    return b;
}

std::vector<std::uint8_t> rgba_of(const Bytes& file) {
    const BmpVariant v = read_variant(file);
    EXPECT_EQ(v.kind, BmpVariant::Kind::true_colour) << v.reason;
    return v.rgba;
}

// A field's full value must become 255 whatever its width, and 0 stays 0. Without an alpha mask
// the fourth byte of the result is 255.
TEST(BmpVariants, BitFieldsGiveEachChannelItsLevel) {
    // Fields of 8 bits in another order; of 5 and 6 bits; of 10 bits; of 1 bit; alpha.
    EXPECT_EQ(rgba_of(bitfield_file(32, 40, 3, {0xFF, 0xFF00, 0xFF0000}, {0x00332211, 0xFF000000})),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 255, 0, 0, 0, 255}));
    // 0xF800 is the 5-bit red field at its highest value 31, 0x07E0 the 6-bit green one at 63;
    // both have to come out as 255.
    EXPECT_EQ(rgba_of(bitfield_file(16, 40, 3, {0xF800, 0x07E0, 0x001F}, {0xFFFF, 0xF800, 0x07E0})),
              (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255}));
    // Ten bits are brought down to eight, so 0x3FF gives 255. The alpha field is 2 bits wide: 3 is
    // opaque, and the pixel of value 0 is transparent.
    EXPECT_EQ(rgba_of(bitfield_file(32, 124, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
                                    {0xFFFFFFFF, 0x00000000, 0xC0000000 | 0x3FF})),
              (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 255, 255}));
    // Compression 6 puts a fourth mask after the 40-byte header. 0x5 sets red and blue with alpha
    // 0, and 0xA sets green with alpha 255; the colour of the transparent pixel is kept.
    EXPECT_EQ(rgba_of(bitfield_file(16, 40, 6, {0x4, 0x2, 0x1, 0x8}, {0x5, 0xA})),
              (std::vector<std::uint8_t>{255, 0, 255, 0, 0, 255, 0, 255}));
    // Without bit fields 16 bits are 5-5-5 and the top bit no alpha; 32 bits keep their
    // fourth byte out of the picture.
    EXPECT_EQ(rgba_of(bitfield_file(16, 40, 0, {}, {0x7C00, 0x801F})),
              (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    // The header holds masks in the reverse order and one for alpha, but compression 0 means they
    // do not count. If they did, the result would be 0x33 0x22 0x11 with alpha 0.
    EXPECT_EQ(
        rgba_of(bitfield_file(32, 124, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, {0x00112233})),
        (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 255}));
    // Three masks after a 40-byte header: no alpha, whatever the fourth byte holds.
    EXPECT_EQ(rgba_of(bitfield_file(32, 40, 3, {0xFF0000, 0xFF00, 0xFF}, {0x00112233})),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 255}));
}

TEST(BmpVariants, BitFieldsThatNameNoChannelAreRefused) {
    Bytes cut_masks = bitfield_file(32, 40, 3, {1, 2, 4}, {0});
    // The masks would fill bytes 54 to 65, so the cut at 60 leaves one whole mask and half of the
    // second.
    cut_masks.resize(60);
    // The reasons are compared word for word, so a change of wording in the reader has to be made
    // here too. 0x0FE0 shares bit 11 with 0xF800; 0xFF0F00 has a gap of four bits; 0x1F0000 begins
    // at bit 16, just above a 16-bit pixel.
    const struct {
        const char* name;
        Bytes file;
        const char* reason;
    } cases[] = {
        {"a mask of 0", bitfield_file(16, 40, 3, {0xF800, 0, 0x1F}, {0}), "the green mask is 0"},
        {"a mask of two runs", bitfield_file(32, 40, 3, {0xFF0F00, 0xF0, 0xF}, {0}),
         "the red mask 0x00FF0F00 is not one run of bits"},
        {"overlapping masks", bitfield_file(16, 40, 3, {0xF800, 0x0FE0, 0x1F}, {0}),
         "the green mask 0x00000FE0 overlaps another mask"},
        {"a mask beyond the pixel", bitfield_file(16, 40, 3, {0x1F0000, 0x7E0, 0x1F}, {0}),
         "the red mask 0x001F0000 reaches beyond the 16 bits of a pixel"},
        {"alpha over a colour", bitfield_file(32, 124, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF}, {0}),
         "the alpha mask 0x000000FF overlaps another mask"},
        {"bit fields at 24 bits", bitfield_file(24, 40, 3, {0xFF0000, 0xFF00, 0xFF}, {0}),
         "bit-field compression at 24 bits per pixel"},
        {"JPEG", bitfield_file(32, 124, 4, {}, {0}), "JPEG compression"},
        {"PNG", bitfield_file(32, 124, 5, {}, {0}), "PNG compression"},
        {"compression 7", bitfield_file(32, 124, 7, {}, {0}),
         "compression 7 (read: none, RLE8, RLE4, bit fields)"},
        {"masks cut off", cut_masks, "the file ends inside its bit masks"},
    };
    for (const auto& c : cases) {
        const BmpVariant v = read_variant(c.file);
        EXPECT_EQ(v.kind, BmpVariant::Kind::refused) << c.name;
        EXPECT_EQ(v.reason, c.reason) << c.name;
    }
}

// A reducer that gives one colour of the depth asked and counts its calls.
class CountingReducer : public korumi::picture::ColourReducer {
public:
    std::string reduce(const korumi::picture::ReductionRequest& request,
                       Picture& picture) const override {
        // Counted inside a const method, which is why the member is mutable. The limits test reads
        // it to learn whether a reduction was started at all.
        ++calls;
        picture = {};
        picture.width = request.width;
        picture.height = request.height;
        picture.bits = request.colours == 16 ? 4 : 8;
        picture.colours = 1;
        // One byte per pixel with no padding, so the buffer is width times height even at a depth
        // of 4.
        picture.stride = request.width;
        picture.pixels.assign(std::size_t{request.width} * request.height, 0);
        return {};
    }
    mutable int calls = 0;
};

// The table of limits: from the header at the depth the picture will have (the most
// permissive one for direct colours) before a pixel is read, and at the real depth after.
TEST(BmpVariants, TheLimitsAreAskedBeforeAndAfterTheColoursAreCounted) {
    // 8,000 x 8,000 24-bit pixels claimed by a file of a few bytes: refused by the header.
    Picture big;
    // The reason expected is the one about size and not one about missing rows, which shows that
    // the limit is checked before the length of the data.
    big.width = 8000;
    big.height = 8000;
    const BmpVariant huge = read_variant(file_of({40, false, 24, 0, false}, big, Bytes(16, 0)));
    EXPECT_EQ(huge.reason,
              "8,000 x 8,000 is more than this format's encoder takes: at most 7,704 pixels "
              "wide, even at 16 colours; try a smaller picture");
    // 3,900 pixels wide: 16 colours take it, 256 do not.
    const auto wide = [](std::uint32_t levels) {
        Picture p;
        p.width = 3900;
        p.height = 3;
        p.stride = p.width;
        p.colours = levels;
        for (std::uint32_t n = 0; n < levels; ++n) {
            const std::uint32_t c = colour_of(n);
            p.palette[n] = {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                            static_cast<std::uint8_t>(c)};
        }
        // 7 shares no factor with 16 or 40, so a line of 3,900 pixels passes through all the
        // levels and the number of colours counted is exactly `levels`.
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x)
                p.pixels.push_back(static_cast<std::uint8_t>((x * 7 + y * 3) % levels));
        return file_of({40, false, 24, 0, false}, p, rows_of(p, 24, false));
    };
    // Same size, different colour count: 16 colours fit in 4 bits and pass, while 40 need 8 bits,
    // where 3,900 is over the limit of 3,852.
    const Bytes sixteen = wide(16);
    PictureInput in = picture_from_bmp_variant(sixteen.data(), sixteen.size(), {});
    ASSERT_EQ(in.kind, PictureInput::Kind::picture) << in.error;
    EXPECT_EQ(in.picture.bits, 4u);
    const Bytes many = wide(40);
    in = picture_from_bmp_variant(many.data(), many.size(), {});
    EXPECT_EQ(in.kind, PictureInput::Kind::failed);
    EXPECT_EQ(in.error,
              "3,900 x 3 at 256 colours is more than this format's encoder takes: at most 3,852 "
              "pixels wide at 256 colours; try 16 colours or a smaller picture");
    // More than 256 colours, reduced: to 256 the table refuses before the reduction is
    // made, to 16 it takes the result.
    Picture shape;
    shape.width = 3900;
    shape.height = 3;
    // 11,700 pixels, each of its own colour. A row is 3,900 x 3 = 11,700 bytes, already a multiple
    // of 4, so the bytes can be appended without padding.
    Bytes rows;
    for (std::uint32_t n = 0; n < 3 * 3900; ++n)
        rows.insert(rows.end(),
                    {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), 9});
    const Bytes photo = file_of({40, false, 24, 0, false}, shape, rows);
    const CountingReducer reducer;
    korumi::picture::InputOptions reduce;
    // The options hold a plain pointer, so the reducer has to live as long as they are used.
    reduce.reducer = &reducer;
    reduce.colours = 256;
    in = picture_from_bmp_variant(photo.data(), photo.size(), reduce);
    EXPECT_EQ(in.kind, PictureInput::Kind::failed);
    EXPECT_NE(in.error.find("at most 3,852 pixels wide at 256 colours"), std::string::npos)
        << in.error;
    // The depth asked for is known before the work begins, so the refusal must not cost a
    // reduction.
    EXPECT_EQ(reducer.calls, 0);
    reduce.colours = 16;
    in = picture_from_bmp_variant(photo.data(), photo.size(), reduce);
    EXPECT_EQ(in.kind, PictureInput::Kind::picture) << in.error;
    // Still 1 in total: the refused attempt at 256 colours added nothing.
    EXPECT_EQ(reducer.calls, 1);
    // An 8-bit palette is held to 256 colours from its header, unless the depth is forced.
    Picture rle;
    rle.width = 4000;
    rle.height = 1;
    rle.colours = 2;
    // Two runs of 255 draw 510 of the 4,000 pixels with index 1, and the end of bitmap leaves the
    // rest at 0.
    const Bytes rle8 = file_of({40, false, 8, 1}, rle, Bytes{255, 1, 255, 1, 0, 1});
    EXPECT_EQ(read_variant(rle8).reason,
              "4,000 x 1 at 256 colours is more than this format's encoder takes: at most 3,852 "
              "pixels wide at 256 colours; try 16 colours or a smaller picture");
    korumi::picture::InputOptions four;
    // Forcing 4 bits applies the wider limit of 16 colours, and the same file that was refused
    // above now reads.
    four.depth = 4;
    in = picture_from_bmp_variant(rle8.data(), rle8.size(), four);
    ASSERT_EQ(in.kind, PictureInput::Kind::picture) << in.error;
    EXPECT_EQ(in.picture.bits, 4u);
    // x 509 is the last pixel of the second run, so both runs were placed in full.
    EXPECT_EQ(in.picture.at(509, 0), 1);
    // A plain file too large for the file encoder: the table's reason; with the depth
    // forced to 16 colours it converts when its indices are below 16.
    const Bytes plain = korumi::test::make_bmp(sample(3900, 2, 8, 40));
    // Its layout is that of a plain file, yet the kind is not the point here: the reader still has
    // to give the size as its reason.
    EXPECT_EQ(read_variant(plain).reason,
              "3,900 x 2 at 256 colours is more than this format's encoder takes: at most 3,852 "
              "pixels wide at 256 colours; try 16 colours or a smaller picture");
    in = picture_from_bmp_variant(plain.data(), plain.size(), four);
    // The size would pass at 16 colours, but the sample has indexes up to 39, which do not fit in
    // 4 bits.
    EXPECT_EQ(in.kind, PictureInput::Kind::failed);
    EXPECT_NE(in.error.find("--depth 4"), std::string::npos) << in.error;
    const Bytes plain_16 = korumi::test::make_bmp(sample(3900, 2, 8, 16));
    in = picture_from_bmp_variant(plain_16.data(), plain_16.size(), four);
    ASSERT_EQ(in.kind, PictureInput::Kind::picture) << in.error;
    EXPECT_EQ(in.picture.bits, 4u);
    EXPECT_EQ(in.picture.width, 3900u);
}

// Files written by other programs, against a plain file of the same picture.
TEST(BmpVariants, FilesOfOtherWritersReadRight) {
    // Goes through the full path, so indexed files and those of direct colours both come back as a
    // picture with a palette and can be compared alike.
    const auto variant = [](const std::string& name) {
        const Bytes file = korumi::test::read_file(korumi::test::data_file("variants/" + name));
        const PictureInput in = picture_from_bmp_variant(file.data(), file.size(), {});
        EXPECT_EQ(in.kind, PictureInput::Kind::picture) << name << ": " << in.error;
        return in.picture;
    };
    const Picture plain =
        read_plain(korumi::test::read_file(korumi::test::data_file("variants/plain_13x9.bmp")));
    // The strict comparison applies here, palette order included. The files after it are compared
    // by look, because their palettes may be arranged in another way.
    expect_same(variant("imagemagick_13x9_os2.bmp"), plain);
    expect_same_look(variant("imagemagick_13x9_rle.bmp"), plain);
    const Picture rgb = variant("pillow_13x9_24bit.bmp");
    EXPECT_EQ(rgb.colours, 6u);
    expect_same_look(rgb, plain);
    expect_same_look(variant("pillow_13x9_1bit.bmp"),
                     read_plain(korumi::test::read_file(
                         korumi::test::data_file("variants/pillow_13x9_1bit_reference.bmp"))));
}

}  // namespace
