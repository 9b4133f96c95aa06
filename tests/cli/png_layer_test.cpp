// The picture layer's PNG rules on what a back end gives, driven in-process: a palette
// file gives the same picture whether its back end hands over the stored indices (libspng,
// the Windows codec) or only RGBA pixels, even RGBA as a browser's premultiplied canvas
// gives them back.
#include <gtest/gtest.h>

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
    const picture::PngChunks& c = decoded.chunks;
    std::vector<std::uint8_t> rgba;
    for (const std::uint8_t index : decoded.indices) {
        const Rgb& colour = c.plte.at(index);
        const unsigned alpha = index < c.trns.size() ? c.trns[index] : 255;
        for (const std::uint8_t level : colour) {
            unsigned v = level;
            if (premultiplied) {
                const unsigned stored = (v * alpha + 127) / 255;
                v = alpha ? std::min(255u, (stored * 255 + alpha / 2) / alpha) : 0;
            }
            rgba.push_back(static_cast<std::uint8_t>(v));
        }
        rgba.push_back(static_cast<std::uint8_t>(alpha));
    }
    return rgba;
}

TEST(PngLayer, PaletteFilesGiveOnePictureFromIndicesOrRgba) {
    struct Case {
        const char* name;
        std::uint8_t depth;
        std::vector<Rgb> plte;
        std::vector<std::uint8_t> trns;
        std::vector<std::uint16_t> samples;  // one row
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
        ASSERT_FALSE(decoded.indices.empty());
        const PngImage from_indices = picture::png_image(decoded);
        ASSERT_EQ(from_indices.error, "");
        ASSERT_TRUE(from_indices.indexed);
        EXPECT_EQ(from_indices.picture.pixels, c.indices);
        EXPECT_EQ(from_indices.picture.colours, c.plte.size());
        for (std::size_t i = 0; i < c.plte.size(); ++i)
            EXPECT_EQ(from_indices.picture.palette[i], c.plte[i]);
        EXPECT_EQ(from_indices.warnings.size(), c.warns ? 1u : 0u);
        for (const bool premultiplied : {false, true}) {
            SCOPED_TRACE(premultiplied ? "RGBA, premultiplied" : "RGBA");
            PngPixels as_rgba = decoded;
            as_rgba.rgba = rgba_of(decoded, premultiplied);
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
    index_beyond.indices[4] = 2;
    EXPECT_EQ(picture::png_image(index_beyond).error,
              "a pixel has the index 2, beyond the palette of 2 entries");
    PngPixels colour_beyond = decoded;
    colour_beyond.rgba = rgba_of(decoded, false);
    colour_beyond.indices.clear();
    colour_beyond.rgba[4 * 4] = 1;
    EXPECT_EQ(picture::png_image(colour_beyond).error,
              "the pixel at x 1, y 1 has a colour that is not in the palette (PLTE)");
    PngPixels no_pixels = decoded;
    no_pixels.indices.pop_back();
    EXPECT_NE(picture::png_image(no_pixels).error.find("not a readable PNG file"),
              std::string::npos);
}

}  // namespace
}  // namespace korumi::test
