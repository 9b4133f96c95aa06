#include "thumbnail_scale.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace korumi::picture {
namespace {

// The scale of the linear values: 16 bits keep the darkest levels apart (level 1 is 20,
// and neighbouring levels are at least that far apart).
constexpr double linear_scale = 65535.0;

struct LightTables {
    std::array<std::uint32_t, 256> linear{};    // each sRGB level's linear value
    std::array<std::uint32_t, 255> midpoint{};  // halfway between level k and level k + 1
};

double srgb_to_linear(double level) {
    return level <= 0.04045 ? level / 12.92 : std::pow((level + 0.055) / 1.055, 2.4);
}

const LightTables& light_tables() {
    static const LightTables tables = [] {
        LightTables t;
        for (unsigned k = 0; k < 256; ++k)
            t.linear[k] =
                static_cast<std::uint32_t>(std::lround(linear_scale * srgb_to_linear(k / 255.0)));
        for (unsigned k = 0; k < 255; ++k) t.midpoint[k] = (t.linear[k] + t.linear[k + 1] + 1) / 2;
        return t;
    }();
    return tables;
}

// The sRGB level nearest to a linear value.
std::uint8_t level_of(std::uint64_t linear) {
    const auto& midpoint = light_tables().midpoint;
    return static_cast<std::uint8_t>(std::upper_bound(midpoint.begin(), midpoint.end(), linear) -
                                     midpoint.begin());
}

// A source cell and how much of a target cell it covers. Measured in units of
// 1/`to` of a source cell, so that every weight is a whole number: a target cell covers
// `from` units, a source cell `to`.
struct Cover {
    std::uint32_t source;
    std::uint64_t weight;
};

// The source cells (of `from`) that target cell `k` (of `to`) covers, appended to `out`.
void append_covers(std::uint32_t from, std::uint32_t to, std::uint32_t k, std::vector<Cover>& out) {
    const std::uint64_t begin = std::uint64_t{k} * from;
    const std::uint64_t end = begin + from;
    for (std::uint64_t s = begin / to; s * to < end; ++s) {
        const std::uint64_t cell_begin = s * to;
        const std::uint64_t weight = std::min(end, cell_begin + to) - std::max(begin, cell_begin);
        out.push_back({static_cast<std::uint32_t>(s), weight});
    }
}

}  // namespace

ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height, bool two_hundred_lines,
                             std::uint32_t size) {
    const std::uint64_t shown_height = two_hundred_lines ? std::uint64_t{height} * 2 : height;
    const std::uint64_t larger = std::max<std::uint64_t>(width, shown_height);
    if (larger <= size) return {width, static_cast<std::uint32_t>(shown_height)};
    // side * size / larger, rounded to the nearest; never 0.
    const auto scaled = [&](std::uint64_t side) {
        const std::uint64_t s = (side * size * 2 + larger) / (larger * 2);
        return static_cast<std::uint32_t>(std::max<std::uint64_t>(1, s));
    };
    return {scaled(width), scaled(shown_height)};
}

RgbImage scale_picture(const Picture& picture, ThumbnailSize to) {
    const LightTables& light = light_tables();
    std::array<std::array<std::uint32_t, 3>, 256> palette{};
    for (unsigned i = 0; i < 256; ++i)
        for (unsigned c = 0; c < 3; ++c) palette[i][c] = light.linear[picture.palette[i][c]];

    // The columns each thumbnail column covers, found once: column i's covers are
    // across[first[i]] to across[first[i + 1]].
    std::vector<Cover> across;
    std::vector<std::size_t> first(std::size_t{to.width} + 1, 0);
    for (std::uint32_t i = 0; i < to.width; ++i) {
        first[i] = across.size();
        append_covers(picture.width, to.width, i, across);
    }
    first[to.width] = across.size();

    RgbImage image;
    image.width = to.width;
    image.height = to.height;
    image.pixels.resize(std::size_t{to.width} * to.height * 3);
    const std::uint64_t whole = std::uint64_t{picture.width} * picture.height;
    std::vector<std::uint64_t> sums(std::size_t{to.width} * 3);
    std::vector<Cover> down;
    for (std::uint32_t j = 0; j < to.height; ++j) {
        std::fill(sums.begin(), sums.end(), 0);
        down.clear();
        append_covers(picture.height, to.height, j, down);
        for (const Cover& row : down) {
            const std::uint8_t* line =
                picture.pixels.data() + std::size_t{row.source} * picture.stride;
            for (std::uint32_t i = 0; i < to.width; ++i) {
                std::array<std::uint64_t, 3> part{};
                for (std::size_t k = first[i]; k < first[i + 1]; ++k) {
                    const std::array<std::uint32_t, 3>& colour = palette[line[across[k].source]];
                    for (unsigned c = 0; c < 3; ++c) part[c] += across[k].weight * colour[c];
                }
                for (unsigned c = 0; c < 3; ++c) sums[i * 3 + c] += part[c] * row.weight;
            }
        }
        std::uint8_t* out = image.pixels.data() + std::size_t{j} * to.width * 3;
        for (std::size_t k = 0; k < sums.size(); ++k)
            out[k] = level_of((sums[k] + whole / 2) / whole);
    }
    return image;
}

}  // namespace korumi::picture
