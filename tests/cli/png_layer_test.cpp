// The picture layer's PNG rules on what a back end gives, driven in-process: a palette
// file gives the same picture whether its back end hands over the stored indices (libspng,
// the Windows codec) or only RGBA pixels, even RGBA as a browser's premultiplied canvas
// gives them back; and the chunk reader of the page's back end finds the facts that
// libspng finds, and refuses what it refuses.
#include <gtest/gtest.h>

#include "png_chunk_reader.hpp"
#include "png_maker.hpp"
#include "png_reader.hpp"

namespace korumi::test {
namespace {

using picture::PngImage;
using picture::PngPixels;
using Rgb = std::array<std::uint8_t, 3>;

// The pixels of a palette file as RGBA: exact, or as a canvas that stores them
// premultiplied (rounded to the nearest level) gives them back.
std::vector<std::uint8_t> rgba_of(const PngPixels& decoded, bool premultiplied) {
    // decoded.indices must be filled, since the colours are looked up from it; with no indices the
    // result is empty. An index beyond the palette makes at() throw rather than read past its end.
    const picture::PngChunks& c = decoded.chunks;
    std::vector<std::uint8_t> rgba;
    for (const std::uint8_t index : decoded.indices) {
        const Rgb& colour = c.plte.at(index);
        // tRNS may have fewer entries than the palette, and the entries it doesn't reach are
        // opaque. With 5 colours and 4 alphas, index 4 gets 255.
        const unsigned alpha = index < c.trns.size() ? c.trns[index] : 255;
        for (const std::uint8_t level : colour) {
            unsigned v = level;
            if (premultiplied) {
                // Eight bits can't hold the product exactly, so a level may not come back as it
                // was. With alpha 77, 200 is stored as (15400 + 127) / 255 = 60 and comes back as
                // (15300 + 38) / 77 = 199; {200, 100, 50} becomes {199, 99, 50}, which isn't a
                // palette entry as it stands. With alpha 255 each level comes back unchanged.
                const unsigned stored = (v * alpha + 127) / 255;
                // Alpha 0 would divide by zero, and the canvas has kept nothing of the colour by
                // then, so such a pixel comes back as 0, 0, 0 whatever its entry was.
                v = alpha ? std::min(255u, (stored * 255 + alpha / 2) / alpha) : 0;
            }
            rgba.push_back(static_cast<std::uint8_t>(v));
        }
        rgba.push_back(static_cast<std::uint8_t>(alpha));
    }
    return rgba;
}

// Each case is encoded, decoded to indices and turned into a picture, which is checked against the
// table. That picture is then the yardstick for the same file given as RGBA, exact and
// premultiplied.
TEST(PngLayer, PaletteFilesGiveOnePictureFromIndicesOrRgba) {
    struct Case {
        const char* name;
        std::uint8_t depth;
        std::vector<Rgb> plte;
        std::vector<std::uint8_t> trns;
        // The width of the file is the length of this row, and each value must fit the case's
        // depth.
        std::vector<std::uint16_t> samples;  // one row
        // Where entries have the same colour and alpha, RGBA can't tell which one a pixel used, so
        // the first stands for all of them. In the duplicate case entry 3 equals entry 1 and entry
        // 2 equals entry 0, so the samples 3, 2, 1, 0, 2 become 1, 0, 1, 0, 0. Stored indices have
        // to be folded in the same way, or the two routes would differ.
        std::vector<std::uint8_t> indices;   // of the picture
        bool warns;                          // of the ignored tRNS
    } cases[] = {
        {"entries all differ: the indices as stored",
         8,
         {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}},
         {},
         {2, 1, 0, 2},
         {2, 1, 0, 2},
         false},
        {"a duplicate entry: its first",
         2,
         {{10, 20, 30}, {40, 50, 60}, {10, 20, 30}, {40, 50, 60}},
         {},
         {3, 2, 1, 0, 2},
         {1, 0, 1, 0, 0},
         false},
        {"alpha tells entries of one colour apart",
         4,
         {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}, {200, 100, 50}, {200, 100, 50}},
         {255, 128, 128, 77},
         {0, 1, 2, 3, 4},
         {0, 1, 1, 3, 4},
         true},
        {"fully transparent entries are one",
         1,
         {{255, 0, 0}, {0, 0, 255}},
         {0, 0},
         {1, 0, 1},
         {0, 0, 0},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngContent content;
        content.width = static_cast<std::uint32_t>(c.samples.size());
        content.height = 1;
        content.bit_depth = c.depth;
        content.samples = c.samples;
        content.palette = c.plte;
        content.palette_alpha = c.trns;
        const Bytes png = make_png(content);
        const PngPixels decoded = picture::decode_png(png.data(), png.size());
        ASSERT_EQ(decoded.error, "");
        // The comparison below means something only if this back end really gave indices; without
        // them both sides would take the RGBA route.
        ASSERT_FALSE(decoded.indices.empty());
        const PngImage from_indices = picture::png_image(decoded);
        ASSERT_EQ(from_indices.error, "");
        ASSERT_TRUE(from_indices.indexed);
        EXPECT_EQ(from_indices.picture.pixels, c.indices);
        // Folding duplicates changes the pixels only: the palette keeps its full size and order,
        // with the unused duplicates still in place.
        EXPECT_EQ(from_indices.picture.colours, c.plte.size());
        for (std::size_t i = 0; i < c.plte.size(); ++i)
            EXPECT_EQ(from_indices.picture.palette[i], c.plte[i]);
        EXPECT_EQ(from_indices.warnings.size(), c.warns ? 1u : 0u);
        for (const bool premultiplied : {false, true}) {
            SCOPED_TRACE(premultiplied ? "RGBA, premultiplied" : "RGBA");
            // The copy keeps the chunks, so PLTE and tRNS are still there to match the RGBA pixels
            // against. Only the form of the pixels changes.
            PngPixels as_rgba = decoded;
            as_rgba.rgba = rgba_of(decoded, premultiplied);
            // The indices have to go, so that the picture can come only from the RGBA pixels.
            as_rgba.indices.clear();
            const PngImage image = picture::png_image(as_rgba);
            ASSERT_EQ(image.error, "");
            EXPECT_EQ(image.picture.pixels, from_indices.picture.pixels);
            EXPECT_EQ(image.picture.palette, from_indices.picture.palette);
            EXPECT_EQ(image.picture.colours, from_indices.picture.colours);
            EXPECT_EQ(image.warnings, from_indices.warnings);
        }
    }
}

TEST(PngLayer, PalettePixelsOutsideThePaletteAreRefused) {
    PngContent content;
    content.width = 3;
    content.height = 2;
    content.samples = {0, 1, 0, 1, 0, 1};
    content.palette = {{0, 0, 0}, {255, 255, 255}};
    const Bytes png = make_png(content);
    PngPixels decoded = picture::decode_png(png.data(), png.size());
    ASSERT_EQ(decoded.error, "");
    PngPixels index_beyond = decoded;
    // Two entries make 0 and 1 the valid indices, so 2 is the first one outside.
    index_beyond.indices[4] = 2;
    EXPECT_EQ(picture::png_image(index_beyond).error,
              "a pixel has the index 2, beyond the palette of 2 entries");
    PngPixels colour_beyond = decoded;
    colour_beyond.rgba = rgba_of(decoded, false);
    colour_beyond.indices.clear();
    // Four bytes a pixel, so this is the red level of pixel 4, which in rows of 3 is x 1, y 1. Its
    // sample is 0, black, and it becomes {1, 0, 0}. The pixel is opaque, where premultiplying
    // loses nothing, so even one level of difference must not be taken for rounding.
    colour_beyond.rgba[4 * 4] = 1;
    EXPECT_EQ(picture::png_image(colour_beyond).error,
              "the pixel at x 1, y 1 has a colour that is not in the palette (PLTE)");
    PngPixels no_pixels = decoded;
    // Five indices for 3 x 2 pixels: a count that doesn't fit the size must be refused, not read
    // past its end.
    no_pixels.indices.pop_back();
    EXPECT_NE(picture::png_image(no_pixels).error.find("not a readable PNG file"),
              std::string::npos);
}

// The part before the first ':' or " (": what kind of refusal it is.
std::string kind_of(const std::string& reason) {
    // When neither mark occurs, both finds give npos and substr returns the whole reason.
    // Otherwise the earlier mark wins: "... not in the palette (PLTE)" is cut after "palette".
    return reason.substr(0, std::min(reason.find(':'), reason.find(" (")));
}

// Each case is a file put together chunk by chunk and given to both readers. The table says
// whether they must agree on the facts, agree on the kind of refusal, or differ.
TEST(PngLayer, ChunkReaderFindsWhatLibspngFinds) {
    // The pixels of a 4 x 2 picture (8-bit palette, greyscale or RGB, or RGBA), as
    // libspng compresses them.
    const auto idat_of = [](std::uint8_t type) {
        PngContent content;
        content.width = 4;
        content.height = 2;
        content.colour_type = type;
        // Eight pixels, each channel 1. For the palette type that is index 1, which the three
        // entries cover.
        content.samples.assign(8 * png_channels(type), 1);
        if (type == 3) content.palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
        for (const PngChunk& c : png_chunks(make_png(content)))
            if (c.type == "IDAT") return RawChunk{"IDAT", c.data};
        return RawChunk{};
    };
    // One for each colour type in the table, because the row length in the compressed data depends
    // on the channels: decode_png also reads the pixels, so a file that it should accept needs
    // data that fits its IHDR.
    const RawChunk idat = idat_of(3), grey_idat = idat_of(0), rgb_idat = idat_of(2),
                   rgba_idat = idat_of(6);
    const RawChunk ihdr = ihdr_chunk(4, 2, 8, 3), plte{"PLTE", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                   iend{"IEND", {}};
    const RawChunk phys{"pHYs", [] {
                            Bytes b = u32s({2, 1});
                            b.push_back(0);
                            return b;
                        }()};
    // The values aren't checked, so that cases can hold a zero, a number beyond 31 bits or an
    // undefined unit.
    const auto phys_of = [](std::uint32_t x, std::uint32_t y, std::uint8_t unit) {
        Bytes b = u32s({x, y});
        b.push_back(unit);
        return RawChunk{"pHYs", b};
    };
    const RawChunk text{"tEXt", {'a', 0, 'b'}};
    // browser_refuses: libspng reads the file, the chunk reader refuses it, as the browser
    // decoder that the reader serves refuses it too.
    enum Expect { same, refused, browser_refuses };
    // The refused files should break the rule they are named for and stay within its neighbours.
    // For instance, 65536 x 1025 is 67174400 pixels, just over 2^26 = 67108864, while the width of
    // 65536 is still below the 65537 of the width case.
    const struct {
        const char* name;
        std::vector<RawChunk> chunks;
        Expect expect;
    } cases[] = {
        {"plain", {ihdr, plte, idat, iend}, same},
        {"pHYs 2:1", {ihdr, phys, plte, idat, iend}, same},
        {"pHYs in metres after PLTE", {ihdr, plte, phys_of(5669, 2835, 1), idat, iend}, same},
        {"pHYs of no unit", {ihdr, phys_of(2, 1, 2), plte, idat, iend}, same},
        {"pHYs of 8 bytes", {ihdr, RawChunk{"pHYs", u32s({2, 1})}, plte, idat, iend}, same},
        {"pHYs beyond 2^31", {ihdr, phys_of(0x80000000u, 1, 0), plte, idat, iend}, same},
        {"pHYs of 0", {ihdr, phys_of(0, 1, 0), plte, idat, iend}, same},
        {"two pHYs", {ihdr, phys, phys_of(3, 1, 0), plte, idat, iend}, same},
        {"pHYs after IDAT", {ihdr, plte, idat, phys, iend}, same},
        {"pHYs failing its CRC", {ihdr, RawChunk{"pHYs", phys.data, true}, plte, idat, iend}, same},
        {"tRNS", {ihdr, plte, RawChunk{"tRNS", {0, 128}}, idat, iend}, same},
        {"tRNS longer than PLTE", {ihdr, plte, RawChunk{"tRNS", {0, 0, 0, 0}}, idat, iend}, same},
        {"tRNS of no entries", {ihdr, plte, RawChunk{"tRNS", {}}, idat, iend}, same},
        {"tRNS before PLTE", {ihdr, RawChunk{"tRNS", {0}}, plte, idat, iend}, same},
        {"two tRNS",
         {ihdr, plte, RawChunk{"tRNS", {0}}, RawChunk{"tRNS", {9, 9}}, idat, iend},
         same},
        {"tRNS failing its CRC", {ihdr, plte, RawChunk{"tRNS", {0}, true}, idat, iend}, same},
        {"a text failing its CRC",
         {ihdr, RawChunk{"tEXt", text.data, true}, plte, idat, iend},
         same},
        {"unknown ancillary chunks",
         {ihdr, RawChunk{"zzZz", Bytes(3000, 7)}, plte, text, idat, iend},
         same},
        {"two PLTE", {ihdr, plte, RawChunk{"PLTE", {9, 9, 9}}, idat, iend}, browser_refuses},
        {"greyscale tRNS",
         {ihdr_chunk(4, 2, 8, 0), RawChunk{"tRNS", {0, 1}}, grey_idat, iend},
         same},
        {"greyscale tRNS of 1 byte",
         {ihdr_chunk(4, 2, 8, 0), RawChunk{"tRNS", {0}}, grey_idat, iend},
         same},
        {"greyscale PLTE", {ihdr_chunk(4, 2, 8, 0), plte, grey_idat, iend}, same},
        {"RGB tRNS",
         {ihdr_chunk(4, 2, 8, 2), RawChunk{"tRNS", {0, 1, 0, 2, 0, 3}}, rgb_idat, iend},
         same},
        {"RGBA tRNS",
         {ihdr_chunk(4, 2, 8, 6), RawChunk{"tRNS", {0, 1, 0, 2, 0, 3}}, rgba_idat, iend},
         same},
        {"no IEND", {ihdr, plte, idat}, same},
        {"IHDR failing its CRC", {RawChunk{"IHDR", ihdr.data, true}, plte, idat, iend}, refused},
        {"PLTE failing its CRC", {ihdr, RawChunk{"PLTE", plte.data, true}, idat, iend}, refused},
        {"IHDR of 14 bytes",
         {RawChunk{"IHDR",
                   [&] {
                       Bytes b = ihdr.data;
                       // A valid IHDR has 13 bytes, so one more makes it 14 with the first 13
                       // still correct.
                       b.push_back(0);
                       return b;
                   }()},
          plte, idat, iend},
         refused},
        {"IHDR not first", {plte, ihdr, idat, iend}, refused},
        {"two IHDR", {ihdr, ihdr, plte, idat, iend}, refused},
        {"interlace method 2", {ihdr_chunk(4, 2, 8, 3, 2), plte, idat, iend}, refused},
        {"width 0", {ihdr_chunk(0, 2, 8, 3), plte, idat, iend}, refused},
        {"width 2^31", {ihdr_chunk(0x80000000u, 2, 8, 3), plte, idat, iend}, refused},
        {"16-bit palette", {ihdr_chunk(4, 2, 16, 3), plte, idat, iend}, refused},
        {"4-bit RGB", {ihdr_chunk(4, 2, 4, 2), rgb_idat, iend}, refused},
        {"wider than 65536", {ihdr_chunk(65537, 1, 8, 3), plte, idat, iend}, refused},
        {"more pixels than 2^26", {ihdr_chunk(65536, 1025, 8, 3), plte, idat, iend}, refused},
        {"PLTE of no entries", {ihdr, RawChunk{"PLTE", {}}, idat, iend}, refused},
        {"PLTE of 8 bytes", {ihdr, RawChunk{"PLTE", Bytes(8, 1)}, idat, iend}, refused},
        {"PLTE beyond the depth", {ihdr_chunk(4, 2, 1, 3), plte, idat, iend}, refused},
        {"PLTE of 257 entries",
         {ihdr_chunk(4, 2, 8, 2), RawChunk{"PLTE", Bytes(771, 1)}, rgb_idat, iend},
         refused},
        {"no PLTE", {ihdr, idat, iend}, refused},
        {"no IDAT", {ihdr, plte, iend}, refused},
        {"an unknown critical chunk", {ihdr, plte, RawChunk{"ABCD", {}}, idat, iend}, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes png = png_file_of(c.chunks);
        const PngPixels spng = picture::decode_png(png.data(), png.size());
        picture::PngChunks mine;
        const std::string error = picture::read_png_chunks(png.data(), png.size(), mine);
        if (c.expect == browser_refuses) {
            EXPECT_EQ(spng.error, "");
            EXPECT_NE(error, "");
            // One side has refused the file, so there are no facts to compare and no second reason
            // to match.
            continue;
        }
        if (c.expect == refused) {
            ASSERT_NE(spng.error, "");
            ASSERT_NE(error, "");
            // Only the kind is compared, as the details may be worded differently. Comparing it
            // matters: the oversized cases carry the data of a 4 x 2 picture, so a reader that
            // missed the size rule could still fail later, for another reason.
            EXPECT_EQ(kind_of(error), kind_of(spng.error)) << error << " / " << spng.error;
            continue;
        }
        ASSERT_EQ(spng.error, "");
        ASSERT_EQ(error, "");
        const picture::PngChunks& theirs = spng.chunks;
        EXPECT_EQ(mine.width, theirs.width);
        EXPECT_EQ(mine.height, theirs.height);
        EXPECT_EQ(mine.bit_depth, theirs.bit_depth);
        EXPECT_EQ(mine.colour_type, theirs.colour_type);
        EXPECT_EQ(mine.plte, theirs.plte);
        EXPECT_EQ(mine.has_trns, theirs.has_trns);
        EXPECT_EQ(mine.trns, theirs.trns);
        // The values are compared even when has_phys is false, so both readers must also leave the
        // same values behind for a pHYs that is absent or ignored.
        EXPECT_EQ(mine.has_phys, theirs.has_phys);
        EXPECT_EQ(mine.phys_x, theirs.phys_x);
        EXPECT_EQ(mine.phys_y, theirs.phys_y);
        EXPECT_EQ(mine.phys_unit, theirs.phys_unit);
    }
    // Cut anywhere before the end of the first IDAT's data: refused by both.
    const Bytes whole = png_file_of({ihdr, phys, plte, idat, iend});
    // The 12 bytes are the length, type and CRC of IEND, and the 4 are the CRC of IDAT. What is
    // left ends with the last byte of the IDAT data, and as size stays below it, the longest cut
    // lacks just that byte and the shortest is an empty file.
    for (std::size_t size = 0; size < whole.size() - iend.data.size() - 12 - 4; ++size) {
        SCOPED_TRACE(size);
        picture::PngChunks mine;
        ASSERT_NE(picture::read_png_chunks(whole.data(), size, mine), "");
        ASSERT_NE(picture::decode_png(whole.data(), size).error, "");
    }
}

}  // namespace
}  // namespace korumi::test
