/*
 * Turns a colour's text into an Rgb and lays RGBA pixels over such a colour in place. The parser
 * tries the fixed names first, then six hex digits with an optional "#", and returns no value for
 * other text.
 */
#include "background.hpp"

#include <cctype>

namespace korumi::picture {
namespace {

struct Named {
    std::string_view name;
    Rgb colour;
};

constexpr Named named_colours[] = {
    {"black", {0, 0, 0}},      {"white", {255, 255, 255}}, {"grey", {128, 128, 128}},
    {"gray", {128, 128, 128}}, {"red", {255, 0, 0}},       {"green", {0, 128, 0}},
    {"blue", {0, 0, 255}},
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only `a` is lowered, so `b` must already be in lower case, as the table's names are.
bool same_letters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i]))
            return false;
    return true;
}

}  // namespace

std::optional<Rgb> parse_colour(std::string_view text) {
    for (const Named& n : named_colours)
        if (same_letters(text, n.name)) return n.colour;
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    if (text.size() != 6) return std::nullopt;
    Rgb colour{};
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // Both digits are 0 to 15 here, so the sum fits a byte: "1A" gives 1 * 16 + 10 = 26.
        colour[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return colour;
}

void flatten_rgba(std::vector<std::uint8_t>& rgba, const Rgb& background) {
    // An incomplete pixel at the end stays untouched: 10 bytes are handled as two pixels, and the
    // last 2 bytes are left.
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const std::uint8_t alpha = rgba[i + 3];
        for (std::size_t c = 0; c < 3; ++c)
            rgba[i + c] = over_background(rgba[i + c], alpha, background[c]);
        rgba[i + 3] = 255;
    }
}

}  // namespace korumi::picture
