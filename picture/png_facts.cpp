/*
 * Reports what a PNG file holds and whether it converts with default options. The header is read
 * first, and a picture it already rules out is described without decoding its pixels; otherwise
 * the pixels are decoded, their colours counted and the conversion tried. The returned string is
 * for files that cannot be read, while a readable file that does not convert returns empty and has
 * its reason in `facts`.
 */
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
    PngDecoder decoder(bytes, size);
    PngChunks chunks;
    const std::string error = decoder.header(chunks);
    if (!error.empty() && chunks.width == 0) return error;
    facts.width = chunks.width;
    facts.height = chunks.height;
    facts.bit_depth = chunks.bit_depth;
    facts.colour_type = png_colour_type_name(chunks.colour_type);
    // The header's facts are filled in by now, so they reach the caller along with the error.
    if (!error.empty()) return error;
    if (std::string why = png_header_refusal(chunks, {}); !why.empty()) {
        // The palette's entries and a grey ramp's levels are the header's; other colours
        // would need the pixels.
        if (chunks.colour_type == png_palette)
            facts.colours = static_cast<std::uint32_t>(chunks.plte.size());
        else if (chunks.colour_type == png_grey && chunks.bit_depth <= 8 && !chunks.has_trns)
            facts.colours = 1u << chunks.bit_depth;
        else
            facts.colours_known = false;
        facts.reason = std::move(why);
        return {};
    }
    PngPixels decoded = decoder.pixels();
    PngImage image = png_image(decoded);
    if (!image.error.empty()) return image.error;
    if (image.indexed)
        facts.colours = image.picture.colours;
    else
        facts.colours = distinct_rgba(image.rgba);
    // Frees the counted image before the conversion needs memory of its own.
    image = {};
    const PictureInput input = picture_from_png_pixels(std::move(decoded), {});
    facts.convertible = input.kind == PictureInput::Kind::picture;
    if (facts.convertible)
        facts.mag_colours = input.picture.bits == 4 ? 16 : 256;
    else
        facts.reason = input.error;
    return {};
}

}  // namespace korumi::picture
