/*
 * Builds BMP files in memory from arithmetic, so the benchmarks need no picture files on disk.
 * generate_bmp lays out header, colour table and rows in one zeroed buffer, asks pixel for a
 * palette index at each position and packs it at the chosen depth. Nothing is kept between calls
 * and the random generator restarts from a fixed seed, so equal arguments give equal bytes.
 * generated_corpus crosses four sizes with three kinds into twelve named pictures.
 */
#include "corpus.hpp"

#include <cmath>
#include <random>

namespace korumi::bench {

namespace {

// Writes the low `bytes` bytes of v, lowest first, as BMP stores its numbers: 40 over 4 bytes
// becomes 28 00 00 00 in hex. There is no bounds check, so b must already reach at + bytes.
void put(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The value of pixel (x, y) with `levels` colours.
int pixel(Kind kind, int x, int y, int levels, std::mt19937& rng) {
    switch (kind) {
        // One tile right adds 1 and one tile down adds 3, so neighbouring tiles differ: (50, 45)
        // is in column 2, row 2 and gets 2 + 2 * 3 = 8.
        case Kind::flat: {
            // Pixel art: large areas of one colour with outlined shapes.
            const int cell = ((x / 24) + (y / 20) * 3) % levels;
            const bool edge = x % 24 == 0 || y % 20 == 0;
            return edge ? 0 : cell;
        }
        case Kind::dithered: {
            // A smooth picture reduced to the palette through a 4 x 4 ordered dither.
            static const int bayer[4][4] = {
                {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
            const double v =
                0.5 + 0.25 * std::sin(x * 0.031) + 0.25 * std::cos(y * 0.023 + x * 0.011);
            // The matrix shifts the value by -0.5 to +0.4375 before rounding. With 16 levels and v
            // = 0.5, 7.5 becomes 7.0 to 7.9375, so half the matrix cells give 7 and half give 8.
            const double scaled = v * (levels - 1) + (bayer[y % 4][x % 4] / 16.0 - 0.5);
            const int level = static_cast<int>(std::lround(scaled));
            // The lower bound matters: v = 0 on matrix entry 0 gives -0.5, which lround takes to
            // -1.
            return level < 0 ? 0 : (level >= levels ? levels - 1 : level);
        }
        case Kind::noise:
            return static_cast<int>(rng() % static_cast<unsigned>(levels));
    }
    return 0;
}

}  // namespace

std::vector<std::uint8_t> generate_bmp(int width, int height, unsigned bits, Kind kind) {
    // Depths other than 8 are laid out as 4 bits, yet the header stores `bits` as given, so pass 4
    // or 8.
    const int colours = bits == 8 ? 256 : 16;
    const std::size_t row_bytes = bits == 8 ? width : (width + 1) / 2;
    const std::size_t stride = (row_bytes + 3) / 4 * 4;
    const std::size_t start = 54 + 4 * colours;
    std::vector<std::uint8_t> b(start + stride * height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put(b, 2, static_cast<std::uint32_t>(b.size()), 4);
    put(b, 10, static_cast<std::uint32_t>(start), 4);
    put(b, 14, 40, 4);
    put(b, 18, static_cast<std::uint32_t>(width), 4);
    put(b, 22, static_cast<std::uint32_t>(height), 4);
    put(b, 26, 1, 2);
    put(b, 28, bits, 2);
    for (int n = 0; n < colours; ++n) {
        const std::uint32_t level = static_cast<std::uint32_t>(n * 255 / (colours - 1));
        put(b, 54 + 4 * n, level << 16 | (255 - level) << 8 | (level * 7 % 256), 4);
    }
    std::mt19937 rng(12345);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = &b[start + stride * (height - 1 - y)];
        for (int x = 0; x < width; ++x) {
            const int v = pixel(kind, x, y, colours, rng);
            if (bits == 8)
                row[x] = static_cast<std::uint8_t>(v);
            else
                row[x / 2] |= static_cast<std::uint8_t>(v << (x % 2 == 0 ? 4 : 0));
        }
    }
    return b;
}

std::vector<CorpusPicture> generated_corpus() {
    struct Size {
        const char* name;
        int width, height;
        unsigned bits;
    };
    // The largest pictures: a line of 3,852 bytes fills the 17-line window, and 544 lines
    // of 963 flag bytes bring flag_a to 65,484 bytes.
    const Size sizes[] = {{"640x400x16", 640, 400, 4},
                          {"640x400x256", 640, 400, 8},
                          {"7704x544x16", 7704, 544, 4},
                          {"3852x544x256", 3852, 544, 8}};
    const std::pair<const char*, Kind> kinds[] = {
        {"flat", Kind::flat}, {"dithered", Kind::dithered}, {"noise", Kind::noise}};
    std::vector<CorpusPicture> corpus;
    for (const Size& s : sizes) {
        for (auto [kind_name, kind] : kinds) {
            corpus.push_back({std::string(s.name) + "/" + kind_name,
                              generate_bmp(s.width, s.height, s.bits, kind)});
        }
    }
    return corpus;
}

}  // namespace korumi::bench
