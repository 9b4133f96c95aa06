// A background for the transparent pixels of a picture, which MAG cannot show: the colour
// as people write it, and each pixel put onto it. A pixel goes over the background by its
// straight alpha: level * alpha / 255 + background * (255 - alpha) / 255, each term
// rounded to the nearest level. The first term is what a premultiplied store (a browser's
// canvas) keeps of a pixel exactly, so every back end gives the same levels.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korumi::picture {

using Rgb = std::array<std::uint8_t, 3>;

// "#rrggbb" or "rrggbb" (hexadecimal digits of either case), or one of the names of
// background_names; nullopt: none of these.
std::optional<Rgb> parse_colour(std::string_view text);

// For messages: the names parse_colour takes.
inline constexpr std::string_view background_names = "black, white, grey, gray, red, green, blue";

// One level of a pixel of `alpha` over the background level.
inline std::uint8_t over_background(std::uint8_t level, std::uint8_t alpha, std::uint8_t back) {
    const unsigned a = alpha;
    return static_cast<std::uint8_t>((level * a + 127) / 255 + (back * (255 - a) + 127) / 255);
}

// RGBA pixels (4 bytes a pixel) put onto `background`: every alpha becomes 255.
void flatten_rgba(std::vector<std::uint8_t>& rgba, const Rgb& background);

}  // namespace korumi::picture
