#include "picture_input.hpp"

#include <algorithm>

#include "bmp_variants.hpp"
#include "colour_reduction.hpp"
#include "png_reader.hpp"
#include "true_colour.hpp"

namespace korumi::picture {
namespace {

PictureInput failure(std::string reason, std::vector<std::string> warnings = {}) {
    PictureInput out;
    out.kind = PictureInput::Kind::failed;
    out.error = std::move(reason);
    out.warnings = std::move(warnings);
    return out;
}

std::string too_many(std::uint32_t distinct) {
    return "has " + std::to_string(distinct) +
           " colours; MAG holds at most 256 (--colours 16 or --colours 256 reduces them)";
}

// `rgb` reduced to the colours of --colours.
PictureInput reduced(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                     std::uint32_t height, const InputOptions& options,
                     std::vector<std::string> warnings) {
    PictureInput out;
    if (!options.reducer) return failure(std::string(reduction_unavailable), std::move(warnings));
    ReductionRequest request{&rgb, width, height, options.colours, options.dither, options.threads};
    if (std::string e = options.reducer->reduce(request, out.picture); !e.empty())
        return failure(std::move(e), std::move(warnings));
    if (std::string e = settle_depth(out.picture, options.depth ? options.depth : out.picture.bits);
        !e.empty())
        return failure(std::move(e), std::move(warnings));
    out.kind = PictureInput::Kind::picture;
    out.warnings = std::move(warnings);
    return out;
}

PictureInput ready(Picture picture, const InputOptions& options,
                   std::vector<std::string> warnings) {
    if (std::string e = settle_depth(picture, options.depth); !e.empty())
        return failure(std::move(e), std::move(warnings));
    PictureInput out;
    out.kind = PictureInput::Kind::picture;
    out.picture = std::move(picture);
    out.warnings = std::move(warnings);
    return out;
}

// The palette picture of a read PNG file: its own indices, or its colours indexed (or
// reduced).
PictureInput indexed_png(PngImage& image, const InputOptions& options) {
    if (!image.error.empty()) return failure(std::move(image.error), std::move(image.warnings));
    if (image.indexed) return ready(std::move(image.picture), options, std::move(image.warnings));
    IndexedColours colours = index_colours(image.rgba, image.width, image.height);
    image.rgba = {};
    if (!colours.error.empty()) return failure(std::move(colours.error), std::move(image.warnings));
    if (colours.transparent)
        image.warnings.emplace_back(
            "transparent pixels become palette entry 0, black: MAG has no transparency");
    if (options.colours && colours.distinct > options.colours) {
        if (colours.fits) {
            // The reduction wants every pixel's colour; the palette picture has them.
            const Picture& p = colours.picture;
            colours.rgb.resize(p.pixels.size() * 3);
            for (std::size_t i = 0; i < p.pixels.size(); ++i)
                std::copy_n(p.palette[p.pixels[i]].begin(), 3,
                            colours.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
        }
        return reduced(colours.rgb, image.width, image.height, options, std::move(image.warnings));
    }
    if (!colours.fits) return failure(too_many(colours.distinct), std::move(image.warnings));
    PictureInput out = ready(std::move(colours.picture), options, std::move(image.warnings));
    out.transparent = colours.transparent;
    return out;
}

}  // namespace

PictureInput picture_from_png(const std::uint8_t* bytes, std::size_t size,
                              const InputOptions& options) {
    return picture_from_png_pixels(decode_png(bytes, size), options);
}

PictureInput picture_from_png_pixels(PngPixels decoded, const InputOptions& options) {
    PngReadOptions read_options;
    read_options.background = options.background;
    PngImage image = png_image(std::move(decoded), read_options);
    PictureInput out = indexed_png(image, options);
    out.picture.two_hundred_lines = image.two_hundred_lines;
    return out;
}

PictureInput picture_from_bmp_variant(const std::uint8_t* bytes, std::size_t size,
                                      const InputOptions& options) {
    BmpVariant variant = read_bmp_variant(bytes, size);
    switch (variant.kind) {
        case BmpVariant::Kind::plain: {
            PictureInput out;
            out.kind = PictureInput::Kind::file_encoder;
            return out;
        }
        case BmpVariant::Kind::picture: {
            // The variant's reader has chosen the depth (1- and 2-bit files widened to 16).
            InputOptions kept = options;
            if (!kept.depth) kept.depth = variant.picture.bits;
            return ready(std::move(variant.picture), kept, {});
        }
        case BmpVariant::Kind::refused:
            break;
    }
    const std::size_t pixels = std::size_t{variant.picture.width} * variant.picture.height;
    if (variant.rgb.size() != pixels * 3) return failure(variant.reason);
    if (options.colours)
        return reduced(variant.rgb, variant.picture.width, variant.picture.height, options, {});
    if (variant.reason.empty()) return failure(too_many(variant.distinct_colours));
    return failure(variant.reason);
}

}  // namespace korumi::picture
