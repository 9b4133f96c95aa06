#include "png_writer.hpp"

#include <cstdlib>
#include <cstring>

#include "spng_owner.hpp"

namespace korumi::picture {
namespace {

std::string spng_reason(const char* step, int code) {
    return std::string("cannot write the PNG (") + step + "): " + spng_strerror(code);
}

// Rows packed at the file's bit depth, most significant bits first.
std::vector<std::uint8_t> packed_rows(const Picture& picture, unsigned depth, bool doubled,
                                      std::uint32_t& height) {
    const std::size_t row_bytes = (std::size_t{picture.width} * depth + 7) / 8;
    height = doubled ? picture.height * 2 : picture.height;
    std::vector<std::uint8_t> out(row_bytes * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint32_t source_y = doubled ? y / 2 : y;
        std::uint8_t* row = out.data() + y * row_bytes;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t index = picture.at(x, source_y);
            if (depth == 8) {
                row[x] = index;
            } else {
                const unsigned shift = (x % 2) ? 0 : 4;
                row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (index & 0x0F) << shift);
            }
        }
    }
    return out;
}

// The encoder with its header set: the first step of every PNG written.
SpngContext png_encoder(std::uint32_t width, std::uint32_t height, std::uint8_t bit_depth,
                        std::uint8_t colour_type, std::string& error) {
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        error = "cannot write the PNG: out of memory";
        return ctx;
    }
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = width;
    ihdr.height = height;
    ihdr.bit_depth = bit_depth;
    ihdr.color_type = colour_type;
    if (const int e = spng_set_ihdr(ctx.get(), &ihdr)) {
        error = spng_reason("header", e);
        ctx.reset();
    }
    return ctx;
}

// The rows encoded and the whole file taken into `png`: the last step.
std::string png_finish(spng_ctx* ctx, const std::vector<std::uint8_t>& rows,
                       std::vector<std::uint8_t>& png) {
    if (const int e =
            spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE))
        return spng_reason("pixels", e);
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx, &size, &error);
    if (!buffer) return spng_reason("buffer", error);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    png.assign(bytes, bytes + size);
    std::free(buffer);
    return {};
}

}  // namespace

std::string write_png(const Picture& picture, const PngWriteOptions& options,
                      std::vector<std::uint8_t>& png) {
    const unsigned depth = picture.bits == 4 ? 4 : 8;
    const bool doubled = options.double_lines && picture.two_hundred_lines;
    std::uint32_t height = 0;
    const std::vector<std::uint8_t> rows = packed_rows(picture, depth, doubled, height);

    std::string error;
    const SpngContext ctx = png_encoder(picture.width, height, static_cast<std::uint8_t>(depth),
                                        SPNG_COLOR_TYPE_INDEXED, error);
    if (!ctx) return error;
    spng_plte plte{};
    plte.n_entries = depth == 4 ? 16 : 256;
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        plte.entries[i].red = picture.palette[i][0];
        plte.entries[i].green = picture.palette[i][1];
        plte.entries[i].blue = picture.palette[i][2];
    }
    if (const int e = spng_set_plte(ctx.get(), &plte)) return spng_reason("palette", e);
    if (picture.two_hundred_lines && !doubled) {
        // Pixels twice as tall as wide: 2 pixels a unit across, 1 down, the unit unknown.
        spng_phys phys{};
        phys.ppu_x = 2;
        phys.ppu_y = 1;
        phys.unit_specifier = 0;
        if (const int e = spng_set_phys(ctx.get(), &phys)) return spng_reason("pHYs", e);
    }
    return png_finish(ctx.get(), rows, png);
}

std::string write_rgb_png(const RgbImage& image, std::vector<std::uint8_t>& png) {
    std::string error;
    const SpngContext ctx =
        png_encoder(image.width, image.height, 8, SPNG_COLOR_TYPE_TRUECOLOR, error);
    if (!ctx) return error;
    return png_finish(ctx.get(), image.pixels, png);
}

}  // namespace korumi::picture
