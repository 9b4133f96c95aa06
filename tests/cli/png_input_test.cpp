// korumi tomag with PNG inputs: the kinds it takes (made here with libspng, and small files
// written by Pillow and ImageMagick in tests/data/png), those it refuses, the colour
// reduction, and PNG files in batches, on standard input and in korumi info.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "png_maker.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

// EXPECT records a failed decode and goes on, since ASSERT cannot be used in a function that
// returns a value. The caller then gets `picture` in whatever state the decoder left it.
korumi::Picture decoded(const Bytes& mag) {
    korumi::Picture picture;
    const Result r = decode_mag(InputSource::memory(mag.data(), mag.size()), picture);
    EXPECT_TRUE(r.ok()) << r.message();
    return picture;
}

// A picture of `width` x `height` whose samples `f(x, y, channel)` gives.
PngContent content_of(
    std::uint8_t type, std::uint8_t depth, std::uint32_t width, std::uint32_t height,
    const std::function<std::uint16_t(std::uint32_t, std::uint32_t, unsigned)>& f) {
    PngContent content;
    content.width = width;
    content.height = height;
    content.colour_type = type;
    content.bit_depth = depth;
    const unsigned channels = png_channels(type);
    // Samples lie row by row with a pixel's channels side by side, so channel c of pixel (x, y) is
    // samples[(y * width + x) * channels + c]. The tests below index by this rule.
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (unsigned c = 0; c < channels; ++c) content.samples.push_back(f(x, y, c));
    return content;
}

// No two entries are alike for up to 256 of them, because the second level, 255 - i, differs each
// time. A pixel's colour therefore tells which entry it came from. Entry 0 is (3, 255, 0), entry 1
// is (8, 254, 77).
std::vector<Rgb> ramp_palette(std::size_t entries) {
    std::vector<Rgb> palette;
    for (std::size_t i = 0; i < entries; ++i)
        palette.push_back({static_cast<std::uint8_t>(i * 5 + 3), static_cast<std::uint8_t>(255 - i),
                           static_cast<std::uint8_t>((i * 77) % 256)});
    return palette;
}

// What a pixel of the PNG shows, worked out from the samples; nullopt: transparent.
std::optional<Rgb> shown_colour(const PngContent& content, std::size_t pixel) {
    const unsigned n = png_channels(content.colour_type);
    const std::uint16_t* s = &content.samples[pixel * n];
    // A 16-bit sample gives its high byte; a smaller one is stretched to 0..255, so that 5 of 4
    // bits becomes 5 * 255 / 15 = 85 and 1 of 1 bit becomes 255. With 8 bits the value stays.
    const auto to8 = [&](std::uint16_t v) -> std::uint8_t {
        if (content.bit_depth == 16) return static_cast<std::uint8_t>(v >> 8);
        return static_cast<std::uint8_t>(v * 255 / ((1u << content.bit_depth) - 1));
    };
    switch (content.colour_type) {
        case 3:
            // The alpha of palette entries plays no part here: without --background the tool warns
            // that tRNS is ignored and keeps the entry's colour.
            return content.palette[s[0]];
        case 0:
            if (content.grey_key && *content.grey_key == s[0]) return std::nullopt;
            return Rgb{to8(s[0]), to8(s[0]), to8(s[0])};
        case 4:
            // Only alpha 0 counts as transparent. Partial alpha is refused by the tool, which
            // RefusedKinds tests, so no accepted kind with an alpha channel has any.
            if (s[1] == 0) return std::nullopt;
            return Rgb{to8(s[0]), to8(s[0]), to8(s[0])};
        case 6:
            if (s[3] == 0) return std::nullopt;
            return Rgb{to8(s[0]), to8(s[1]), to8(s[2])};
        default:
            return Rgb{to8(s[0]), to8(s[1]), to8(s[2])};
    }
}

// One PNG and what its conversion must give. `mag_bits` is the depth of the MAG file, 4 or 8,
// which can be less than the PNG's own; `options` are added to the command line.
struct Kind {
    const char* name;
    PngContent content;
    unsigned mag_bits;
    bool keeps_indices;   // palette and greyscale files: the index is the sample
    const char* warning;  // in standard error, or nullptr for none
    std::vector<std::string> options = {};
};

std::vector<Kind> accepted_kinds() {
    std::vector<Kind> kinds;
    // `top` is the limit for the indices and `entries` the size of the palette; they are apart so
    // that a palette can be larger than what the pixels use. Over 13 x 5 pixels x * 7 + y * 3 ends
    // at 96, so with top 199 the highest index is 96, still above 15.
    auto palette_kind = [](std::uint8_t depth, std::size_t entries, std::uint16_t top) {
        PngContent s = content_of(3, depth, 13, 5, [&](std::uint32_t x, std::uint32_t y, unsigned) {
            return static_cast<std::uint16_t>((x * 7 + y * 3) % (top + 1u));
        });
        s.palette = ramp_palette(entries);
        return s;
    };
    kinds.push_back({"palette 1 bit", palette_kind(1, 2, 1), 4, true, nullptr});
    kinds.push_back({"palette 2 bits", palette_kind(2, 4, 3), 4, true, nullptr});
    kinds.push_back({"palette 4 bits", palette_kind(4, 16, 15), 4, true, nullptr});
    // Forty entries but no index above 15: the depth follows the indices in use, not the size of
    // the palette, so four bits are enough.
    kinds.push_back(
        {"palette 8 bits, indices below 16", palette_kind(8, 40, 15), 4, true, nullptr});
    kinds.push_back({"palette 8 bits, 200 entries", palette_kind(8, 200, 199), 8, true, nullptr});
    // Indices go past 15 here (x 11, y 0 gives 77 % 20 = 17), which asks for 8 bits. Entry 0 has
    // alpha 0 and entry 1 has 128, yet both keep their colour and index, and the tool warns.
    PngContent trns = palette_kind(8, 20, 19);
    trns.palette_alpha = {0, 128, 255};
    kinds.push_back({"palette with tRNS", trns, 8, true, "(tRNS) is ignored"});
    kinds.push_back(
        {"palette 4 bits, --depth 8", palette_kind(4, 16, 15), 8, true, nullptr, {"--depth", "8"}});
    auto grey = [](std::uint8_t depth, std::uint16_t top) {
        return content_of(0, depth, 11, 4, [&](std::uint32_t x, std::uint32_t y, unsigned) {
            return static_cast<std::uint16_t>((x * 5 + y) % (top + 1u));
        });
    };
    kinds.push_back({"greyscale 1 bit", grey(1, 1), 4, true, nullptr});
    kinds.push_back({"greyscale 4 bits", grey(4, 15), 4, true, nullptr});
    kinds.push_back({"greyscale 8 bits", grey(8, 250), 8, true, nullptr});
    // The samples are 0, 12850 and 25700, whose high bytes are 0, 50 and 100. A 16-bit sample
    // cannot serve as an index, so the entries are numbered by first appearance instead, and three
    // colours fit in 4 bits.
    kinds.push_back({"greyscale 16 bits",
                     content_of(0, 16, 9, 4,
                                [](std::uint32_t x, std::uint32_t, unsigned) {
                                    return static_cast<std::uint16_t>((x % 3) * 50 * 257);
                                }),
                     4, false, nullptr});
    // Samples of 0 are the transparent ones. An 8-bit greyscale file otherwise keeps its samples
    // as indices, but with a key entry 0 is reserved and the other greys are numbered from 1.
    PngContent keyed = grey(8, 10);
    keyed.grey_key = 0;
    kinds.push_back({"greyscale with a tRNS key", keyed, 4, false, "transparent pixels"});
    kinds.push_back({"greyscale with alpha, opaque",
                     content_of(4, 8, 10, 3,
                                [](std::uint32_t x, std::uint32_t, unsigned c) {
                                    return static_cast<std::uint16_t>(c == 1 ? 255 : x * 20);
                                }),
                     4, false, nullptr});
    // Makes at most `colours` colours: k picks one, and the first channel, k * 111 % 256, differs
    // for each k below 256 since 111 is odd. The fourth channel is full alpha. At 16 bits v * 257
    // repeats the byte, so the high byte is v again.
    auto rgb = [](std::uint8_t type, std::uint8_t depth, unsigned colours) {
        return content_of(type, depth, 20, 12, [=](std::uint32_t x, std::uint32_t y, unsigned c) {
            const unsigned k = (x * 13 + y * 7) % colours;
            const std::uint16_t v =
                c == 3 ? 255 : static_cast<std::uint16_t>((k * (c + 3) * 37) % 256);
            return depth == 16 ? static_cast<std::uint16_t>(v * 257) : v;
        });
    };
    kinds.push_back({"RGB, 10 colours", rgb(2, 8, 10), 4, false, nullptr});
    kinds.push_back({"RGB, 200 colours", rgb(2, 8, 200), 8, false, nullptr});
    kinds.push_back({"RGB 16 bits", rgb(2, 16, 12), 4, false, nullptr});
    kinds.push_back(
        {"RGB, 10 colours, --depth 8", rgb(2, 8, 10), 8, false, nullptr, {"--depth", "8"}});
    kinds.push_back({"RGBA, opaque", rgb(6, 8, 14), 4, false, nullptr});
    // Every third pixel gets alpha 0. At most 15 colours remain beside the reserved entry 0, which
    // makes 16 and still fits in 4 bits; one colour more would not.
    PngContent holes = rgb(6, 8, 15);
    for (std::size_t i = 0; i < holes.samples.size() / 4; i += 3) holes.samples[i * 4 + 3] = 0;
    kinds.push_back({"RGBA with transparent pixels", holes, 4, false, "transparent pixels"});
    return kinds;
}

TEST(PngInput, AcceptedKinds) {
    for (const Kind& kind : accepted_kinds()) {
        SCOPED_TRACE(kind.name);
        ScratchDir dir;
        write_file(dir.file("in.png"), make_png(kind.content));
        // --exact-levels keeps the palette levels as the PNG has them; otherwise their low four
        // bits would be filled and the comparison with shown_colour would fail.
        std::vector<std::string> args{"tomag", "--exact-levels", "-o", dir.file("out.mag")};
        args.insert(args.end(), kind.options.begin(), kind.options.end());
        args.push_back(dir.file("in.png"));
        const ToolResult r = run_korumi(args);
        ASSERT_EQ(r.status, 0) << r.err;
        if (kind.warning) {
            EXPECT_NE(r.err.find(kind.warning), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(": warning: "), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        const korumi::Picture mag = decoded(read_file(dir.file("out.mag")));
        ASSERT_EQ(mag.width, kind.content.width);
        ASSERT_EQ(mag.height, kind.content.height);
        EXPECT_EQ(mag.bits, kind.mag_bits);
        // Pixels keep their sample as index, or take entries in order of first
        // appearance (0 reserved for the transparent ones).
        std::map<Rgb, std::uint8_t> order;
        bool any_transparent = false;
        const std::size_t pixels = std::size_t{kind.content.width} * kind.content.height;
        // The whole picture is looked at before the first index is checked, since entry 0 is
        // reserved even if the first transparent pixel comes late.
        for (std::size_t i = 0; i < pixels; ++i) any_transparent |= !shown_colour(kind.content, i);
        std::uint8_t next = any_transparent ? 1 : 0;
        for (std::size_t i = 0; i < pixels; ++i) {
            const auto x = static_cast<std::uint32_t>(i % kind.content.width);
            const auto y = static_cast<std::uint32_t>(i / kind.content.width);
            const std::uint8_t index = mag.at(x, y);
            const std::optional<Rgb> colour = shown_colour(kind.content, i);
            if (!colour) {
                ASSERT_EQ(index, 0) << x << "," << y;
                ASSERT_EQ(mag.palette[0], (Rgb{0, 0, 0}));
                continue;
            }
            ASSERT_EQ(mag.palette[index], *colour) << x << "," << y;
            if (kind.keeps_indices) {
                ASSERT_EQ(index, kind.content.samples[i * png_channels(kind.content.colour_type)]);
            } else {
                // emplace leaves an earlier entry alone, so `it` holds the index the colour got
                // when it first appeared, and `next` moves on only for a new one. Colours A, B, A
                // without transparency must have 0, 1, 0.
                const auto [it, fresh] = order.emplace(*colour, next);
                if (fresh) ++next;
                ASSERT_EQ(index, it->second) << x << "," << y;
            }
        }
    }
}

// Entries of one colour and alpha are one: each pixel takes the first of them, so that a
// back end that gives only the pixels' colours gives the same MAG file.
TEST(PngInput, DuplicatePaletteEntriesAreOne) {
    ScratchDir dir;
    PngContent content = content_of(3, 4, 6, 1, [](std::uint32_t x, std::uint32_t, unsigned) {
        return static_cast<std::uint16_t>(x);
    });
    // Entry 2 repeats entry 0 and entry 4 repeats entry 1, so their pixels take 0 and 1. Entry 5
    // has the colour of entry 1 but alpha 128, so it stays on its own, and entry 3 keeps its
    // number instead of closing the gap. That gives 0, 1, 0, 3, 1, 5.
    content.palette = {{1, 2, 3}, {9, 9, 9}, {1, 2, 3}, {7, 7, 7}, {9, 9, 9}, {9, 9, 9}};
    content.palette_alpha = {255, 255, 255, 255, 255, 128};
    write_file(dir.file("a.png"), make_png(content));
    ASSERT_EQ(run_korumi({"tomag", "-o", dir.file("a.mag"), dir.file("a.png")}).status, 0);
    const korumi::Picture mag = decoded(read_file(dir.file("a.mag")));
    const std::uint8_t want[] = {0, 1, 0, 3, 1, 5};
    for (std::uint32_t x = 0; x < 6; ++x) EXPECT_EQ(mag.at(x, 0), want[x]) << x;
}

// A level of alpha `a` over the background level `b`: straight alpha, each term rounded.
std::uint8_t over(unsigned level, unsigned a, unsigned b) {
    // Level 200 at alpha 128 over 64 gives 25727 / 255 = 100 plus 8255 / 255 = 32, so 132. Adding
    // 127 before the division rounds to the nearest whole number. Alpha 255 gives the level itself
    // and alpha 0 the background.
    return static_cast<std::uint8_t>((level * a + 127) / 255 + (b * (255 - a) + 127) / 255);
}

// --background puts every pixel onto the colour by its alpha: RGBA and grey with alpha
// (8 and 16 bits: the high byte), a greyscale tRNS key and the entries of a palette tRNS.
TEST(PngInput, BackgroundTakesTheTransparency) {
    // One alpha for each of the six columns, from none to full, with the values next to both ends.
    const unsigned alphas[] = {0, 1, 77, 128, 254, 255};
    const auto rgba = [&](std::uint8_t type, std::uint8_t depth) {
        return content_of(type, depth, 6, 2, [&](std::uint32_t x, std::uint32_t y, unsigned c) {
            // The last channel is alpha and the others are colour: these reach at most 40 + 90 +
            // 100 = 230, so they fit in 8 bits, and they differ by channel, so swapped channels
            // would be noticed.
            const unsigned v = c + 1 == png_channels(type) ? alphas[x] : 40 + 90 * y + 50 * c;
            return static_cast<std::uint16_t>(depth == 16 ? v * 257 + 3 : v);
        });
    };
    PngContent keyed = content_of(0, 8, 6, 1, [](std::uint32_t x, std::uint32_t, unsigned) {
        return static_cast<std::uint16_t>(x * 40);
    });
    // 80 is the sample of column 2 (2 * 40), so that column alone takes the background.
    keyed.grey_key = 80;
    PngContent palette = content_of(3, 8, 6, 1, [](std::uint32_t x, std::uint32_t, unsigned) {
        return static_cast<std::uint16_t>(x);
    });
    palette.palette = ramp_palette(6);
    // Five alphas for six entries: PNG lets the list be shorter, and the last entry counts as
    // opaque.
    palette.palette_alpha = {0, 1, 77, 128, 254};
    const struct {
        const char* name;
        PngContent content;
    } kinds[] = {{"RGBA", rgba(6, 8)},
                 {"RGBA 16 bits", rgba(6, 16)},
                 {"grey with alpha 16 bits", rgba(4, 16)},
                 {"grey with a key", keyed},
                 {"palette with tRNS", palette}};
    const struct {
        const char* given;
        Rgb colour;
    } backgrounds[] = {{"#204080", {0x20, 0x40, 0x80}},
                       {"a0B0c0", {0xA0, 0xB0, 0xC0}},
                       {"White", {255, 255, 255}},
                       {"black", {0, 0, 0}}};
    for (const auto& kind : kinds) {
        for (const auto& background : backgrounds) {
            SCOPED_TRACE(std::string(kind.name) + " onto " + background.given);
            ScratchDir dir;
            write_file(dir.file("in.png"), make_png(kind.content));
            const ToolResult r = run_korumi(
                {"tomag", "--exact-levels", "--background", background.given, dir.file("in.png")});
            ASSERT_EQ(r.status, 0) << r.err;
            // With --background the transparency is used, so the warnings that AcceptedKinds
            // expects for a key or a palette tRNS must not appear.
            EXPECT_EQ(r.err, "");
            const korumi::Picture mag = decoded(read_file(dir.file("in.mag")));
            const PngContent& c = kind.content;
            const unsigned channels = png_channels(c.colour_type);
            for (std::uint32_t y = 0; y < c.height; ++y) {
                for (std::uint32_t x = 0; x < c.width; ++x) {
                    const std::uint16_t* s = &c.samples[(y * c.width + x) * channels];
                    // Blending works with 8-bit values, so of a 16-bit sample the high byte is
                    // taken. The expected colour is read from the samples as stored, not from
                    // `alphas`.
                    const auto high = [&](unsigned i) -> unsigned {
                        return c.bit_depth == 16 ? s[i] >> 8 : s[i];
                    };
                    Rgb level{};
                    unsigned alpha = 255;
                    if (c.colour_type == 3) {
                        level = c.palette[s[0]];
                        if (s[0] < c.palette_alpha.size()) alpha = c.palette_alpha[s[0]];
                    } else if (c.colour_type == 0) {
                        level.fill(static_cast<std::uint8_t>(s[0]));
                        // The key makes a pixel fully transparent or not at all. It can be read
                        // without a check because the one greyscale kind without alpha in this
                        // test has a key.
                        if (s[0] == *c.grey_key) alpha = 0;
                    } else {
                        // Two channels mean grey and alpha: the grey is repeated for all three
                        // levels. With four channels each level has its own sample. Alpha is the
                        // last one either way.
                        for (unsigned k = 0; k < 3; ++k)
                            level[k] = static_cast<std::uint8_t>(high(channels == 2 ? 0 : k));
                        alpha = high(channels - 1);
                    }
                    Rgb want{};
                    for (unsigned k = 0; k < 3; ++k)
                        want[k] = over(level[k], alpha, background.colour[k]);
                    ASSERT_EQ(mag.palette[mag.at(x, y)], want) << x << "," << y;
                    if (c.colour_type == 3) {
                        EXPECT_EQ(mag.at(x, y), s[0]);
                    }
                }
            }
        }
    }
    // What is no colour is a usage error.
    for (const char* wrong : {"", "#12345", "1234567", "12345g", "#", "purple", "0x102030"}) {
        // Empty, too short, too long, a letter that is no hex digit, a bare #, an unknown name and
        // a 0x prefix. The file itself converts under a good colour, so the option alone must
        // cause the error.
        SCOPED_TRACE(wrong);
        ScratchDir dir;
        write_file(dir.file("in.png"), make_png(palette));
        const ToolResult r = run_korumi({"tomag", "--background", wrong, dir.file("in.png")});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("option --background needs a colour: #rrggbb, rrggbb or one of "),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(tree_files(dir.path().string()), std::set<std::string>{"in.png"});
    }
}

// A pHYs of pixels twice as tall as wide (as topng writes it, or in metres as other
// writers do) makes a 200-line MAG file; any other shape, or none, does not.
TEST(PngInput, PhysOfTallPixelsMakesTwoHundredLines) {
    using Phys = PngContent::Phys;
    // pHYs counts pixels per unit, so twice as many across as down means pixels twice as tall as
    // wide. In metres one count of rounding is allowed: 2 * 2835 = 5670, so 5669 to 5671 pass and
    // 5668 and 5672 do not. With unit 0, 5:2 fails although 5 is one off from 4. A zero count
    // down, 2:0, must not pass either.
    const struct {
        std::optional<Phys> phys;
        bool two_hundred;
    } cases[] = {
        {Phys{2, 1, 0}, true},       {Phys{4, 2, 0}, true},        {Phys{5669, 2835, 1}, true},
        {Phys{5670, 2835, 1}, true}, {Phys{5671, 2835, 1}, true},  {Phys{7559, 3780, 1}, true},
        {Phys{5, 2, 0}, false},      {Phys{5672, 2835, 1}, false}, {Phys{5668, 2835, 1}, false},
        {Phys{1, 2, 0}, false},      {Phys{2835, 2835, 1}, false}, {Phys{2835, 5670, 1}, false},
        {Phys{2, 0, 0}, false},      {std::nullopt, false}};
    PngContent palette = content_of(3, 8, 5, 3, [](std::uint32_t x, std::uint32_t y, unsigned) {
        return static_cast<std::uint16_t>((x + y) % 4);
    });
    palette.palette = ramp_palette(4);
    const PngContent rgb = content_of(2, 8, 5, 3, [](std::uint32_t x, std::uint32_t, unsigned c) {
        return static_cast<std::uint16_t>(x * 30 + c);
    });
    for (const auto& c : cases) {
        // Each shape is tried on a palette and an RGB picture, so the result cannot depend on
        // which of the two it is. The loop takes copies because pHYs is set on them.
        for (PngContent content : {palette, rgb}) {
            SCOPED_TRACE(c.phys
                             ? std::to_string(c.phys->across) + ":" + std::to_string(c.phys->down) +
                                   " unit " + std::to_string(c.phys->unit) + " type " +
                                   std::to_string(content.colour_type)
                             : std::string("no pHYs"));
            content.phys = c.phys;
            ScratchDir dir;
            write_file(dir.file("in.png"), make_png(content));
            const ToolResult r = run_korumi({"tomag", dir.file("in.png")});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(decoded(read_file(dir.file("in.mag"))).two_hundred_lines, c.two_hundred);
        }
    }
}

// The levels have their low four bits filled unless --exact-levels keeps them.
TEST(PngInput, LevelsFilledUnlessExact) {
    ScratchDir dir;
    PngContent content = content_of(3, 4, 4, 2, [](std::uint32_t x, std::uint32_t, unsigned) {
        return static_cast<std::uint16_t>(x);
    });
    // Among the levels are 0, which has to stay 0, and values near both ends: filled, 0x20 becomes
    // 0x2F, 0x41 becomes 0x4F, 0x01 becomes 0x0F and 0xFF stays.
    content.palette = {
        {0x00, 0x20, 0x41}, {0x80, 0x9F, 0xF0}, {0xFF, 0x01, 0x10}, {0x33, 0x44, 0x55}};
    write_file(dir.file("a.png"), make_png(content));
    ASSERT_EQ(run_korumi({"tomag", "-o", dir.file("filled.mag"), dir.file("a.png")}).status, 0);
    ASSERT_EQ(
        run_korumi({"tomag", "--exact-levels", "-o", dir.file("exact.mag"), dir.file("a.png")})
            .status,
        0);
    const korumi::Picture filled = decoded(read_file(dir.file("filled.mag")));
    const korumi::Picture exact = decoded(read_file(dir.file("exact.mag")));
    for (std::size_t i = 0; i < content.palette.size(); ++i) {
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint8_t v = content.palette[i][c];
            EXPECT_EQ(exact.palette[i][c], v);
            EXPECT_EQ(filled.palette[i][c], v ? (v | 0x0F) : 0);
        }
    }
}

// --exact-levels holds for plain BMP files too, which the library's file encoder converts.
TEST(PngInput, ExactLevelsForPlainBmp) {
    ScratchDir dir;
    Picture bmp = make_picture(8, 2, 4, [](int x, int) { return x % 4; });
    bmp.colours.assign(16, 0);
    bmp.colours[0] = 0x102030;
    bmp.colours[1] = 0x405060;
    bmp.colours[2] = 0x00FF01;
    bmp.colours[3] = 0x808080;
    write_file(dir.file("a.bmp"), make_bmp(bmp));
    ASSERT_EQ(
        run_korumi({"tomag", "--exact-levels", "-o", dir.file("exact.mag"), dir.file("a.bmp")})
            .status,
        0);
    ASSERT_EQ(run_korumi({"tomag", "-o", dir.file("filled.mag"), dir.file("a.bmp")}).status, 0);
    const korumi::Picture exact = decoded(read_file(dir.file("exact.mag")));
    const korumi::Picture filled = decoded(read_file(dir.file("filled.mag")));
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t c = bmp.colours[i];
        const Rgb want{static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                       static_cast<std::uint8_t>(c)};
        EXPECT_EQ(exact.palette[i], want) << i;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_EQ(filled.palette[i][k], want[k] ? (want[k] | 0x0F) : 0) << i;
    }
    // Without the option the bytes are those of the library's conversion of named files.
    EXPECT_EQ(read_file(dir.file("filled.mag")),
              api_mag(make_bmp(bmp), build_header_text({"", "KAPRONE", ""})));
}

// Files written by Pillow and ImageMagick: each pixel of the MAG shows the colour Qt reads
// from the PNG (transparent pixels black).
TEST(PngInput, FilesOfOtherWriters) {
    const std::string root = std::string(KORUMI_TEST_DATA) + "/png";
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++seen;
        ScratchDir dir;
        const Bytes png = read_file(entry.path().string());
        EXPECT_LT(png.size(), 4096u);
        const ToolResult r =
            run_korumi({"tomag", "--exact-levels", "-o", dir.file("a.mag"), entry.path().string()});
        ASSERT_EQ(r.status, 0) << r.err;
        QImage image;
        ASSERT_TRUE(image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
        // One format for all kinds of PNG, so that qAlpha and the colour functions read each pixel
        // the same way.
        image = image.convertToFormat(QImage::Format_ARGB32);
        const korumi::Picture mag = decoded(read_file(dir.file("a.mag")));
        ASSERT_EQ(mag.width, static_cast<std::uint32_t>(image.width()));
        ASSERT_EQ(mag.height, static_cast<std::uint32_t>(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb want = image.pixel(x, y);
                const Rgb got = mag.palette[mag.at(static_cast<std::uint32_t>(x),
                                                   static_cast<std::uint32_t>(y))];
                const Rgb expected = qAlpha(want) == 0
                                         ? Rgb{0, 0, 0}
                                         : Rgb{static_cast<std::uint8_t>(qRed(want)),
                                               static_cast<std::uint8_t>(qGreen(want)),
                                               static_cast<std::uint8_t>(qBlue(want))};
                ASSERT_EQ(got, expected) << x << "," << y;
            }
        }
    }
    // An empty directory would let the loop pass without testing anything, so the number of files
    // is checked.
    EXPECT_GE(seen, 10u);
}

// Each refused kind: exit status 1, its own reason, and nothing left beside the input.
TEST(PngInput, RefusedKinds) {
    struct Refused {
        const char* name;
        Bytes png;
        std::vector<std::string> options;
        const char* reason;
    };
    std::vector<Refused> cases;
    // One pixel, x 2 and y 1, has alpha 128 and the others 255, so the place named in the message
    // can be held to it.
    PngContent partial = content_of(6, 8, 5, 3, [](std::uint32_t x, std::uint32_t y, unsigned c) {
        return static_cast<std::uint16_t>(c == 3 ? (x == 2 && y == 1 ? 128 : 255) : x * 9);
    });
    cases.push_back(
        {"partial alpha", make_png(partial), {}, "partial transparency (alpha 128 at x 2, y 1)"});
    // Red is x and green is y, so each of the 20 * 15 = 300 pixels has its own colour, more than
    // the 256 a MAG file holds.
    PngContent many = content_of(2, 8, 20, 15, [](std::uint32_t x, std::uint32_t y, unsigned c) {
        return static_cast<std::uint16_t>(c == 0 ? x : c == 1 ? y : 7);
    });
    cases.push_back({"300 colours", make_png(many), {}, "has 300 colours"});
    // The indices are 0, 4, 8, 12, 16 and 20, of which the last two are too large for 4 bits; the
    // message must name the highest. The palette needs 21 entries for index 20 to exist.
    PngContent wide = content_of(3, 8, 6, 2, [](std::uint32_t x, std::uint32_t, unsigned) {
        return static_cast<std::uint16_t>(x * 4);
    });
    wide.palette = ramp_palette(21);
    cases.push_back({"--depth 4 with entry 20",
                     make_png(wide),
                     {"--depth", "4"},
                     "--depth 4: the picture uses palette entry 20"});
    Bytes cut = make_png(many);
    cut.resize(cut.size() / 2);
    cases.push_back({"truncated", cut, {}, "not a readable PNG file"});
    Bytes broken = make_png(wide);
    // Offset 20 comes after the signature (8), length (4), type (4) and width (4), so it is the
    // first byte of the height.
    broken[20] ^= 0x40;  // a byte of the IHDR: its CRC no longer matches
    cases.push_back({"bad header CRC", broken, {}, "not a readable PNG file"});
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        write_file(dir.file("in.png"), c.png);
        std::vector<std::string> args{"tomag"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file("in.png"));
        const ToolResult r = run_korumi(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("korumi: " + dir.file("in.png") + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        // The input is the only file left: a refusal must not leave a partial MAG file or a
        // temporary file behind.
        EXPECT_EQ(tree_files(dir.path().string()), std::set<std::string>{"in.png"});
    }
}

// --colours reduces a picture of more colours to at most 16 or 256, at the size it had.
TEST(PngInput, ColoursReduce) {
    ScratchDir dir;
    // x * 5 and y * 8 stay below 256, so each of the 48 * 30 = 1440 pixels has a colour of its
    // own, far more than either target.
    const PngContent content =
        content_of(2, 8, 48, 30, [](std::uint32_t x, std::uint32_t y, unsigned c) {
            return static_cast<std::uint16_t>(c == 0 ? x * 5 : c == 1 ? y * 8 : (x * y) % 256);
        });
    write_file(dir.file("photo.png"), make_png(content));
    if (!tool_has_imagequant) {
        // A tool made without colour reduction refuses the option before it reads anything.
        const ToolResult r = run_korumi(
            {"tomag", "--colours", "16", "-o", dir.file("photo.mag"), dir.file("photo.png")});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("--colours: colour reduction is not part of this build"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(tree_files(dir.path().string()), std::set<std::string>{"photo.png"});
        return;
    }
    struct Case {
        std::vector<std::string> options;
        unsigned most;
        unsigned bits;
    };
    for (const Case& c :
         {Case{{"--colours", "16"}, 16, 4}, Case{{"--colors", "16", "--dither"}, 16, 4},
          Case{{"--colours=256"}, 256, 8}, Case{{"--colours", "256", "--dither"}, 256, 8}}) {
        SCOPED_TRACE(c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
        // The rounds share one output path, so from the second on photo.mag is already there;
        // hence -f.
        std::vector<std::string> args{"tomag", "-f", "-o", dir.file("photo.mag")};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.file("photo.png"));
        const ToolResult r = run_korumi(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const korumi::Picture mag = decoded(read_file(dir.file("photo.mag")));
        EXPECT_EQ(mag.width, 48u);
        EXPECT_EQ(mag.height, 30u);
        EXPECT_EQ(mag.bits, c.bits);
        // Colours are counted from the pixels, not the palette, since entries may be unused. The
        // lower bound, more than 8 or 128, catches a reduction that throws away far more colours
        // than asked.
        std::set<Rgb> colours;
        for (std::uint32_t y = 0; y < mag.height; ++y)
            for (std::uint32_t x = 0; x < mag.width; ++x) colours.insert(mag.palette[mag.at(x, y)]);
        EXPECT_LE(colours.size(), c.most);
        EXPECT_GT(colours.size(), c.most / 2);
    }
    // Several at a time.
    for (const char* name : {"b.png", "c.png", "d.png"})
        std::filesystem::copy_file(dir.file("photo.png"), dir.file(name));
    const ToolResult batch = run_korumi({"tomag", "-j", "3", "--colours", "16", dir.file("b.png"),
                                         dir.file("c.png"), dir.file("d.png")});
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(batch.err, "korumi: 3 converted, 0 skipped, 0 failed\n");
    // 64 is not one of the two sizes, 16 and 256, and --dither is given without --colours: both
    // are usage errors.
    EXPECT_EQ(run_korumi({"tomag", "--colours", "64", dir.file("b.png")}).status, 2);
    EXPECT_EQ(run_korumi({"tomag", "--dither", dir.file("b.png")}).status, 2);
}

// PNG files are known by their content; -r collects them in any letter case; standard
// input may be one.
TEST(PngInput, KnownByContent) {
    ScratchDir dir;
    PngContent content = content_of(3, 4, 9, 4, [](std::uint32_t x, std::uint32_t y, unsigned) {
        return static_cast<std::uint16_t>((x + y) % 16);
    });
    content.palette = ramp_palette(16);
    const Bytes png = make_png(content);
    std::filesystem::create_directories(dir.path() / "in/sub");
    write_file(dir.file("in/a.PNG"), png);
    write_file(dir.file("in/sub/b.png"), png);
    write_file(dir.file("in/c.bmp"), small_bmp(8, 3, 4, 2));
    write_file(dir.file("in/named.bmp"), png);  // a PNG under a BMP's name
    // d.txt holds a PNG but has no picture extension, so -r must pass it by: the name decides what
    // is collected, the content how it is read.
    write_file(dir.file("in/d.txt"), png);
    std::filesystem::create_directories(dir.path() / "out");
    const ToolResult r = run_korumi({"tomag", "-r", "-d", dir.file("out"), dir.file("in")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tree_files(dir.file("out")),
              (std::set<std::string>{"a.mag", "c.mag", "named.mag", "sub/b.mag"}));
    const Bytes mag = read_file(dir.file("out/a.mag"));
    EXPECT_EQ(read_file(dir.file("out/named.mag")), mag);
    EXPECT_EQ(read_file(dir.file("out/c.mag")),
              api_mag(small_bmp(8, 3, 4, 2), build_header_text({"", "KAPRONE", ""})));
    // Input and output are both "-": the MAG file comes out on standard output and must match that
    // of the named file byte for byte, so nothing else may be written there.
    const ToolResult piped =
        run_korumi({"tomag", "-", "-o", "-"}, ToolOptions().feed(as_string(png)));
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(as_bytes(piped.out), mag);
    const ToolResult garbage = run_korumi({"tomag", "-", "-o", "-"}, ToolOptions().feed("GIF89a"));
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.err, "korumi: standard input: neither a BMP nor a PNG file\n");
}

// One convertible and one inconvertible file are held to the exact text; the status is 0 for the
// two together, as describing a file that cannot be converted is no failure.
TEST(PngInput, InfoDescribesPng) {
    ScratchDir dir;
    PngContent palette = content_of(3, 8, 7, 3, [](std::uint32_t x, std::uint32_t, unsigned) {
        return static_cast<std::uint16_t>(x);
    });
    // Thirty entries, of which the pixels use 0 to 6. `colours` reports the 30, while the
    // conversion goes to 16 because no index is above 15.
    palette.palette = ramp_palette(30);
    write_file(dir.file("p.png"), make_png(palette));
    const PngContent many =
        content_of(2, 8, 20, 15, [](std::uint32_t x, std::uint32_t y, unsigned c) {
            return static_cast<std::uint16_t>(c == 0 ? x : c == 1 ? y : 7);
        });
    write_file(dir.file("m.png"), make_png(many));
    const ToolResult text = run_korumi({"info", dir.file("p.png"), dir.file("m.png")});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out,
              dir.file("p.png") +
                  ": PNG\n  width        7\n  height       3\n  bit depth    8\n"
                  "  colour type  palette\n  colours      30\n"
                  "  convertible  yes, to 16 colours\n"
                  "  levels       each non-zero level gets its low four bits set in the MAG file, "
                  "so it\n               comes back up to 15 higher (--exact-levels keeps them as "
                  "they are)\n" +
                  dir.file("m.png") +
                  ": PNG\n  width        20\n  height       15\n  bit depth    8\n"
                  "  colour type  RGB\n  colours      300\n"
                  "  convertible  no: has 300 colours; MAG holds at most 256 "
                  "(--colours 16 or --colours 256 reduces them)\n");
    // Standard input has no path, so the words "standard input" stand in its place. The JSON is a
    // list even for one file.
    const ToolResult json = run_korumi({"info", "--json", "-"},
                                       ToolOptions().feed(as_string(read_file(dir.file("p.png")))));
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out,
              "[\n {\"file\": \"standard input\", \"type\": \"png\", \"width\": 7, \"height\": 3, "
              "\"bit_depth\": 8, \"colour_type\": \"palette\", \"colours\": 30, "
              "\"convertible\": true, \"mag_colours\": 16}\n]\n");
}

// BMP variants that the file encoder refuses are encoded through the memory face, and a
// 24- or 16-bit file of more than 256 colours is reduced as a PNG file is.
TEST(PngInput, BmpVariantsShareTheReduction) {
    ScratchDir dir;
    const std::string rose = data_file("rose_70x46_24bit.bmp");
    const ToolResult refused = run_korumi({"tomag", "-o", dir.file("r.mag"), rose});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(tree_files(dir.path().string()), std::set<std::string>{});
    const ToolResult r = run_korumi({"tomag", "--colours", "16", "-o", dir.file("r.mag"), rose});
    if (!tool_has_imagequant) {
        EXPECT_EQ(r.status, 2);  // made without colour reduction: PngInput.ColoursReduce
        return;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    const korumi::Picture mag = decoded(read_file(dir.file("r.mag")));
    EXPECT_EQ(mag.width, 70u);
    EXPECT_EQ(mag.height, 46u);
    EXPECT_EQ(mag.bits, 4u);
    // 16-bit pixels (5-6-5 bit fields) of more than 256 colours, to either depth.
    const std::string many = data_file("bmp_kinds/made_40x30_16bit_565_many.bmp");
    const ToolResult plain = run_korumi({"tomag", "-o", dir.file("m.mag"), many});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("colours; MAG holds at most 256 (--colours 16 or --colours 256"),
              std::string::npos)
        << plain.err;
    // 16 colours need 4 bits and 256 need 8, so 1 << bits gives the number asked for. The m.mag of
    // the first round is still there in the second, hence -f.
    for (const unsigned colours : {16u, 256u}) {
        const ToolResult m = run_korumi(
            {"tomag", "--colours", std::to_string(colours), "-f", "-o", dir.file("m.mag"), many});
        ASSERT_EQ(m.status, 0) << m.err;
        const korumi::Picture p = decoded(read_file(dir.file("m.mag")));
        EXPECT_EQ(p.width, 40u);
        EXPECT_EQ(p.height, 30u);
        EXPECT_EQ(1u << p.bits, colours);
    }
}

}  // namespace
}  // namespace korumi::test
