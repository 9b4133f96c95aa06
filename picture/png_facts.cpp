#include "png_facts.hpp"

#include <unordered_set>

#include "picture_input.hpp"
#include "png_reader.hpp"

namespace korumi::picture {
namespace {

// Every distinct RGBA value, partial alpha included.
std::uint32_t distinct_rgba(const std::vector<std::uint8_t>& rgba) {
    std::unordered_set<std::uint32_t> seen;
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        seen.insert(std::uint32_t{rgba[i]} << 24 | std::uint32_t{rgba[i + 1]} << 16 |
                    std::uint32_t{rgba[i + 2]} << 8 | rgba[i + 3]);
    return static_cast<std::uint32_t>(seen.size());
}

}  // namespace

std::string read_png_facts(const std::uint8_t* bytes, std::size_t size, PngFacts& facts) {
    PngImage image = read_png(bytes, size);
    if (!image.error.empty() && image.width == 0) return image.error;
    facts.width = image.width;
    facts.height = image.height;
    facts.bit_depth = image.bit_depth;
    facts.colour_type = png_colour_type_name(image.colour_type);
    if (!image.error.empty()) return image.error;
    if (image.indexed)
        facts.colours = image.picture.colours;
    else
        facts.colours = distinct_rgba(image.rgba);
    const PictureInput input = picture_from_png(bytes, size, {});
    facts.convertible = input.kind == PictureInput::Kind::picture;
    if (facts.convertible)
        facts.mag_colours = input.picture.bits == 4 ? 16 : 256;
    else
        facts.reason = input.error;
    return {};
}

}  // namespace korumi::picture
