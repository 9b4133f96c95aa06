#include "png_reader.hpp"

#include <string>

#include "spng_owner.hpp"

namespace korumi::picture {
namespace {

std::string spng_reason(int code) {
    return std::string("not a readable PNG file: ") + spng_strerror(code);
}

// Rows of 1, 2, 4 or 8 bits a pixel, most significant bits first, to one index a byte.
void unpack(const std::vector<std::uint8_t>& packed, unsigned depth, Picture& picture) {
    const std::size_t row_bytes = (std::size_t{picture.width} * depth + 7) / 8;
    const unsigned mask = (1u << depth) - 1;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = packed.data() + y * row_bytes;
        std::uint8_t* out = picture.pixels.data() + std::size_t{y} * picture.stride;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::size_t bit = std::size_t{x} * depth;
            const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
            out[x] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
        }
    }
}

bool read_indexed(spng_ctx* ctx, PngImage& image) {
    Picture& picture = image.picture;
    if (image.colour_type == SPNG_COLOR_TYPE_INDEXED) {
        spng_plte plte{};
        if (const int e = spng_get_plte(ctx, &plte)) {
            image.error = spng_reason(e);
            return false;
        }
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            picture.palette[i] = {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue};
        picture.colours = plte.n_entries;
        spng_trns trns{};
        if (spng_get_trns(ctx, &trns) == 0)
            image.warnings.emplace_back(
                "the transparency of the palette (tRNS) is ignored: MAG has none");
    } else {
        const unsigned levels = 1u << image.bit_depth;
        for (unsigned i = 0; i < levels; ++i) {
            const auto level = static_cast<std::uint8_t>(i * 255 / (levels - 1));
            picture.palette[i] = {level, level, level};
        }
        picture.colours = levels;
    }
    std::size_t size = 0;
    if (const int e = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size)) {
        image.error = spng_reason(e);
        return false;
    }
    std::vector<std::uint8_t> packed(size);
    if (const int e = spng_decode_image(ctx, packed.data(), packed.size(), SPNG_FMT_PNG, 0)) {
        image.error = spng_reason(e);
        return false;
    }
    picture.stride = picture.width;
    picture.pixels.assign(std::size_t{picture.stride} * picture.height, 0);
    unpack(packed, image.bit_depth, picture);
    for (std::uint8_t index : picture.pixels) {
        if (index >= picture.colours) {
            image.error = "a pixel has the index " + std::to_string(index) +
                          ", beyond the palette of " + std::to_string(picture.colours) + " entries";
            return false;
        }
    }
    image.indexed = true;
    return true;
}

bool read_rgba(spng_ctx* ctx, PngImage& image) {
    std::size_t size = 0;
    if (const int e = spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size)) {
        image.error = spng_reason(e);
        return false;
    }
    image.rgba.resize(size);
    if (const int e = spng_decode_image(ctx, image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8,
                                        SPNG_DECODE_TRNS)) {
        image.rgba.clear();
        image.error = spng_reason(e);
        return false;
    }
    return true;
}

}  // namespace

const char* png_colour_type_name(unsigned colour_type) {
    switch (colour_type) {
        case SPNG_COLOR_TYPE_GRAYSCALE:
            return "greyscale";
        case SPNG_COLOR_TYPE_TRUECOLOR:
            return "RGB";
        case SPNG_COLOR_TYPE_INDEXED:
            return "palette";
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
            return "greyscale with alpha";
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
            return "RGBA";
        default:
            return "unknown";
    }
}

PngImage read_png(const std::uint8_t* bytes, std::size_t size) {
    PngImage image;
    const SpngContext ctx(spng_ctx_new(0));
    if (!ctx) {
        image.error = "out of memory";
        return image;
    }
    spng_set_image_limits(ctx.get(), png_max_side, png_max_side);
    if (const int e = spng_set_png_buffer(ctx.get(), bytes, size)) {
        image.error = spng_reason(e);
        return image;
    }
    spng_ihdr ihdr{};
    if (const int e = spng_get_ihdr(ctx.get(), &ihdr)) {
        image.error = spng_reason(e);
        return image;
    }
    image.width = ihdr.width;
    image.height = ihdr.height;
    image.bit_depth = ihdr.bit_depth;
    image.colour_type = ihdr.color_type;
    image.picture.width = ihdr.width;
    image.picture.height = ihdr.height;
    if (std::uint64_t{ihdr.width} * ihdr.height > png_max_pixels) {
        image.error = "the picture is too large (" + std::to_string(ihdr.width) + " x " +
                      std::to_string(ihdr.height) + " pixels)";
        return image;
    }
    spng_trns trns{};
    const bool grey_transparency =
        ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && spng_get_trns(ctx.get(), &trns) == 0;
    const bool indexed =
        ihdr.color_type == SPNG_COLOR_TYPE_INDEXED ||
        (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE && ihdr.bit_depth <= 8 && !grey_transparency);
    if (indexed)
        read_indexed(ctx.get(), image);
    else
        read_rgba(ctx.get(), image);
    return image;
}

}  // namespace korumi::picture
