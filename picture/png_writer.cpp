/*
 * Lays out a palette picture or an RGB image as a PngToWrite, passes it to encode_png and returns
 * that call's string unchanged. For a palette picture, png_to_write settles depth, line doubling
 * and pixel shape, and packed_rows builds the rows in a vector the caller owns; an RGB image's own
 * pixels are used without a copy. Either way the PngToWrite only points to its rows, so their
 * vector must stay alive and unchanged until encoding ends.
 */
#include "png_writer.hpp"

#include "pixel_shape.hpp"

namespace korumi::picture {
namespace {

// Rows packed at the file's bit depth, most significant bits first.
std::vector<std::uint8_t> packed_rows(const Picture& picture, unsigned depth, bool doubled,
                                      std::uint32_t& height) {
    // Rounded up to whole bytes: 5 pixels at depth 4 are 20 bits, so 3 bytes, the last low half
    // staying 0.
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
                // Even x takes the high half of the byte, odd x the low; the OR relies on the zero
                // fill.
                const unsigned shift = (x % 2) ? 0 : 4;
                row[x / 2] = static_cast<std::uint8_t>(row[x / 2] | (index & 0x0F) << shift);
            }
        }
    }
    return out;
}

}  // namespace

PngToWrite png_to_write(const Picture& picture, const PngWriteOptions& options,
                        std::vector<std::uint8_t>& rows) {
    PngToWrite out;
    out.bit_depth = picture.bits == 4 ? 4 : 8;
    out.colour_type = png_palette;
    const bool doubled = options.double_lines && picture.two_hundred_lines;
    out.width = picture.width;
    // Also sets out.height, twice the picture's when doubled.
    rows = packed_rows(picture, out.bit_depth, doubled, out.height);
    out.rows = &rows;
    out.plte.assign(picture.palette.begin(),
                    picture.palette.begin() + (out.bit_depth == 4 ? 16 : 256));
    if (picture.two_hundred_lines && !doubled) {
        // Pixels twice as tall as wide: 2 pixels a unit across, 1 down, the unit unknown.
        out.has_phys = true;
        out.phys_x = tall_pixels_across;
        out.phys_y = tall_pixels_down;
        out.phys_unit = png_unit_unknown;
    }
    return out;
}

std::string write_png(const Picture& picture, const PngWriteOptions& options,
                      std::vector<std::uint8_t>& png) {
    std::vector<std::uint8_t> rows;
    return encode_png(png_to_write(picture, options, rows), png);
}

std::string write_rgb_png(const RgbImage& image, std::vector<std::uint8_t>& png) {
    PngToWrite out;
    out.width = image.width;
    out.height = image.height;
    out.bit_depth = 8;
    out.colour_type = png_rgb;
    out.rows = &image.pixels;
    return encode_png(out, png);
}

}  // namespace korumi::picture
