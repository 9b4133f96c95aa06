/*
 * Turns RGBA pixels into a palette picture in two steps. index_colours refuses partial alpha, then
 * numbers the colours through a hash map, falling back to plain RGB rows when they need more than
 * 256 entries. settle_depth sets bits and colours from the indices in use; it reads the pixels, so
 * it must not be given the picture of a result whose fits is false, which holds none.
 */
#include "true_colour.hpp"

#include <algorithm>
#include <unordered_map>

namespace korumi::picture {
namespace {

constexpr std::uint32_t max_entries = 256;

std::uint32_t packed(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

}  // namespace

IndexedColours index_colours(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                             std::uint32_t height) {
    IndexedColours out;
    const std::size_t pixels = std::size_t{width} * height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t alpha = rgba[i * 4 + 3];
        if (alpha == 0) {
            out.transparent = true;
        } else if (alpha != 255) {
            out.error = "partial transparency (alpha " + std::to_string(alpha) + " at x " +
                        std::to_string(i % width) + ", y " + std::to_string(i / width) +
                        "): MAG pixels are opaque";
            return out;
        }
    }
    std::unordered_map<std::uint32_t, std::uint32_t> entries;  // colour -> palette index
    Picture& picture = out.picture;
    picture.width = width;
    picture.height = height;
    picture.stride = width;
    picture.pixels.assign(pixels, 0);
    // The alpha scan has to finish first, since a transparent pixel anywhere shifts every index by
    // one. Opaque black still gets an entry of its own, because entry 0 is never put in the map.
    std::uint32_t next = out.transparent ? 1 : 0;  // entry 0 of a transparent picture: black
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &rgba[i * 4];
        if (p[3] == 0) continue;
        const auto [it, fresh] = entries.emplace(packed(p), next);
        if (fresh) {
            // Past 256 the count goes on for distinct, but nothing more is stored.
            if (next < max_entries) picture.palette[next] = {p[0], p[1], p[2]};
            ++next;
        }
        if (it->second < max_entries) picture.pixels[i] = static_cast<std::uint8_t>(it->second);
    }
    out.distinct = next;
    out.fits = next <= max_entries;
    picture.colours = std::min(next, max_entries);
    if (!out.fits) {
        picture.pixels.clear();
        out.rgb.resize(pixels * 3);
        for (std::size_t i = 0; i < pixels; ++i)
            for (std::size_t c = 0; c < 3; ++c)
                out.rgb[i * 3 + c] = rgba[i * 4 + 3] == 0 ? 0 : rgba[i * 4 + c];
    }
    return out;
}

std::string settle_depth(Picture& picture, unsigned forced) {
    std::uint8_t highest = 0;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.pixels.data() + std::size_t{y} * picture.stride;
        highest = std::max(highest, *std::max_element(row, row + picture.width));
    }
    if (forced == 4 && highest >= 16)
        return "--depth 4: the picture uses palette entry " + std::to_string(highest) +
               ", and 16 colours reach entries 0 to 15 only";
    picture.bits = forced ? forced : highest < 16 ? 4 : 8;
    const std::uint32_t entries = picture.bits == 4 ? 16 : 256;
    // At least one past the highest index, at most the depth's entries: highest 9 with colours 3
    // gives 10, and colours 200 at 4 bits gives 16.
    picture.colours = std::clamp<std::uint32_t>(picture.colours, highest + 1u, entries);
    return {};
}

}  // namespace korumi::picture
