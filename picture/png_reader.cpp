/*
 * Turns a decoded PNG into what the MAG encoder takes: palette indices with their palette, or
 * plain RGBA pixels. png_image checks the header and the number of pixels first, then hands the
 * data to one of three paths: palette, grey levels or RGBA. The two indexed paths accept stored
 * indices or RGBA pixels and map the latter back to indices. Failures travel in the error text of
 * the result, and an indexed picture is put into it only once all its pixels have been matched.
 */
#include "png_reader.hpp"

#include <string>
#include <unordered_map>

#include "pixel_shape.hpp"

namespace korumi::picture {
namespace {

// A colour as its alpha weighs it, with the alpha: equal for two pixels exactly when a
// premultiplied store keeps them equal.
std::uint32_t weighed(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) {
    // Adding 127 before the division rounds to the nearest: level 200 at alpha 128 gives 25727 /
    // 255 = 100. At alpha 255 the level comes back unchanged, at alpha 0 every level becomes 0.
    const auto w = [alpha](std::uint8_t level) { return (unsigned{level} * alpha + 127) / 255; };
    // Each weighed level stays within 0 to 255, so the four bytes cannot run into each other.
    return std::uint32_t{alpha} << 24 | w(red) << 16 | w(green) << 8 | w(blue);
}

// Pixels are numbered line by line from the top: pixel 25 of a picture 10 wide is x 5, y 2. The
// width must not be 0, which png_image rules out beforehand.
std::string position(std::size_t pixel, std::uint32_t width) {
    return "x " + std::to_string(pixel % width) + ", y " + std::to_string(pixel / width);
}

// The bit depths IHDR allows for each colour type.
bool valid_header(const PngChunks& c) {
    // read_grey_levels relies on this check: a depth of 0 would make it divide by zero.
    const unsigned d = c.bit_depth;
    switch (c.colour_type) {
        case png_grey:
            return d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
        case png_palette:
            return d == 1 || d == 2 || d == 4 || d == 8;
        case png_rgb:
        case png_grey_alpha:
        case png_rgba:
            return d == 8 || d == 16;
        default:
            return false;
    }
}

Picture blank_picture(const PngChunks& chunks) {
    Picture picture;
    picture.width = chunks.width;
    picture.height = chunks.height;
    picture.stride = chunks.width;
    picture.pixels.assign(std::size_t{chunks.width} * chunks.height, 0);
    return picture;
}

// Palette files: the PLTE as the palette (each entry put onto the background by its
// alpha, if one is given), each pixel the first entry of its colour and alpha.
bool read_palette(const PngPixels& decoded, const std::optional<Rgb>& background, PngImage& image) {
    const PngChunks& c = decoded.chunks;
    // The upper limit keeps every entry number within the one byte that a pixel and the map below
    // have for it.
    if (c.plte.empty() || c.plte.size() > 256) {
        image.error = "not a readable PNG file: a palette file needs a PLTE of 1 to 256 entries";
        return false;
    }
    const auto entries = static_cast<std::uint32_t>(c.plte.size());
    const auto alpha = [&](std::size_t i) -> std::uint8_t {
        // tRNS may be shorter than PLTE; the entries it does not reach are opaque.
        return c.has_trns && i < c.trns.size() ? c.trns[i] : 255;
    };
    std::unordered_map<std::uint32_t, std::uint8_t> first;  // weighed colour -> entry
    std::vector<std::uint8_t> entry_of(entries);            // entry -> first of its colour
    for (std::uint32_t i = 0; i < entries; ++i) {
        const auto& e = c.plte[i];
        // emplace leaves an existing key alone, so the lowest entry of a colour wins. If entries 0
        // and 3 are the same opaque red, entry_of[3] becomes 0 and pixels stored as 3 come out as
        // 0.
        const auto it =
            first.emplace(weighed(e[0], e[1], e[2], alpha(i)), static_cast<std::uint8_t>(i)).first;
        entry_of[i] = it->second;
    }
    Picture picture = blank_picture(c);
    const std::size_t pixels = picture.pixels.size();
    if (!decoded.indices.empty()) {
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t index = decoded.indices[i];
            // Checked before entry_of is read, which has just as many elements as the palette has
            // entries.
            if (index >= entries) {
                image.error = "a pixel has the index " + std::to_string(index) +
                              ", beyond the palette of " + std::to_string(entries) + " entries";
                return false;
            }
            picture.pixels[i] = entry_of[index];
        }
    } else {
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t* p = &decoded.rgba[4 * i];
            // The pixel is weighed in the same way as the entries were, so levels that differ only
            // through premultiplying still meet under one key.
            const auto it = first.find(weighed(p[0], p[1], p[2], p[3]));
            if (it == first.end()) {
                image.error = "the pixel at " + position(i, c.width) +
                              " has a colour that is not in the palette (PLTE)";
                return false;
            }
            picture.pixels[i] = it->second;
        }
    }
    // The background comes in only now: entries were matched by their own colour and alpha, so two
    // that look alike once flattened remain separate. Duplicate entries also keep their places in
    // the palette, though no pixel refers to the later ones.
    for (std::uint32_t i = 0; i < entries; ++i) {
        picture.palette[i] = c.plte[i];
        if (background)
            for (std::size_t k = 0; k < 3; ++k)
                picture.palette[i][k] = over_background(c.plte[i][k], alpha(i), (*background)[k]);
    }
    picture.colours = entries;
    if (c.has_trns && !background)
        image.warnings.emplace_back(
            "the transparency of the palette (tRNS) is ignored: MAG has none");
    image.picture = std::move(picture);
    image.indexed = true;
    return true;
}

// Greyscale files of up to 8 bits without tRNS: index = level, the ramp as the palette.
bool read_grey_levels(const PngPixels& decoded, PngImage& image) {
    const PngChunks& c = decoded.chunks;
    const unsigned levels = 1u << c.bit_depth;
    // Divides evenly for each allowed depth: 255, 85, 17 and 1 for 1, 2, 4 and 8 bits.
    const unsigned step = 255 / (levels - 1);  // of a level in 8 bits
    Picture picture = blank_picture(c);
    const std::size_t pixels = picture.pixels.size();
    for (std::size_t i = 0; i < pixels; ++i) {
        unsigned level = 0;
        if (!decoded.indices.empty()) {
            level = decoded.indices[i];
        } else {
            const std::uint8_t* p = &decoded.rgba[4 * i];
            // Only an opaque grey that lies exactly on the ramp has a level. With 4 bits, 34 is
            // level 2, while 35 gets the value 16, one past the last level, and is refused below
            // like a stored index that is too large.
            level = p[0] % step == 0 && p[0] == p[1] && p[0] == p[2] && p[3] == 255 ? p[0] / step
                                                                                    : levels;
        }
        if (level >= levels) {
            image.error = "not a readable PNG file: the pixel at " + position(i, c.width) +
                          " is no grey level of " + std::to_string(c.bit_depth) + " bits";
            return false;
        }
        picture.pixels[i] = static_cast<std::uint8_t>(level);
    }
    for (unsigned i = 0; i < levels; ++i) {
        const auto level = static_cast<std::uint8_t>(i * step);
        picture.palette[i] = {level, level, level};
    }
    picture.colours = levels;
    image.picture = std::move(picture);
    image.indexed = true;
    return true;
}

}  // namespace

// Takes any number, as it may come from a header not yet checked; types that PNG does not define,
// such as 1 or 5, give "unknown".
const char* png_colour_type_name(unsigned colour_type) {
    switch (colour_type) {
        case png_grey:
            return "greyscale";
        case png_rgb:
            return "RGB";
        case png_palette:
            return "palette";
        case png_grey_alpha:
            return "greyscale with alpha";
        case png_rgba:
            return "RGBA";
        default:
            return "unknown";
    }
}

// Takes the decoded file by value so that its pixels can be moved into the result instead of
// copied.
PngImage png_image(PngPixels decoded, const PngReadOptions& options) {
    PngImage image;
    const PngChunks& c = decoded.chunks;
    image.width = c.width;
    image.height = c.height;
    image.bit_depth = c.bit_depth;
    image.colour_type = c.colour_type;
    image.picture.width = c.width;
    image.picture.height = c.height;
    // The header's facts are already in the result here, so a caller can still tell the size and
    // type of a file that failed.
    if (!decoded.error.empty()) {
        image.error = std::move(decoded.error);
        return image;
    }
    if (!valid_header(c) || c.width == 0 || c.height == 0) {
        image.error = "not a readable PNG file: its header (IHDR) is not valid";
        return image;
    }
    const std::size_t pixels = std::size_t{c.width} * c.height;
    // Exactly one of the two forms must be filled, and to its full size; the loops of the readers
    // index it without further checks.
    const bool has_indices = decoded.indices.size() == pixels && decoded.rgba.empty();
    const bool has_rgba = decoded.rgba.size() == 4 * pixels && decoded.indices.empty();
    const bool grey_levels = c.colour_type == png_grey && c.bit_depth <= 8 && !c.has_trns;
    // RGBA is accepted for every kind of file, indices only where they can be read as palette
    // entries or grey levels.
    if (!has_rgba && !(has_indices && (c.colour_type == png_palette || grey_levels))) {
        image.error = "not a readable PNG file: its decoder gave no pixels of " +
                      std::to_string(c.width) + " x " + std::to_string(c.height);
        return image;
    }
    image.two_hundred_lines = c.has_phys && pixels_twice_as_tall(c.phys_x, c.phys_y, c.phys_unit);
    // The results of the two readers are not needed here: a failure has left its text in
    // image.error, and indexed stays false.
    if (c.colour_type == png_palette) {
        read_palette(decoded, options.background, image);
    } else if (grey_levels) {
        read_grey_levels(decoded, image);
    } else {
        image.rgba = std::move(decoded.rgba);
        if (options.background) flatten_rgba(image.rgba, *options.background);
    }
    return image;
}

}  // namespace korumi::picture
