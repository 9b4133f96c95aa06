/*
 * Packs a picture's indices into PNG rows and runs them through libspng, to an indexed PNG in
 * memory and back. packed_rows comes first: its result is the pixel input of encode_png, and
 * decode_png yields rows in the same packed form. Each codec call makes its own context and frees
 * it on every path, so no state passes from one call to the next. Errors travel as text through
 * the caller's string.
 */
#include "png_reference.hpp"

#include <spng.h>

#include <cstdlib>
#include <memory>

namespace korumi::bench {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// libspng hands its finished PNG buffer over to the caller, who must release it with free rather
// than delete.
struct BufferDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Turns a libspng code into a test for an early return. On success the error string is left
// untouched, so its content means something only after a failure.
bool failed(int code, const char* step, std::string& error) {
    if (code == 0) return false;
    error = std::string(step) + ": " + spng_strerror(code);
    return true;
}

}  // namespace

std::vector<std::uint8_t> packed_rows(const Picture& picture) {
    // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes. Unlike BMP rows, these
    // are not padded to a multiple of 4.
    const std::size_t row_bytes = (std::size_t{picture.width} * picture.bits + 7) / 8;
    std::vector<std::uint8_t> rows(row_bytes * picture.height, 0);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        std::uint8_t* row = rows.data() + row_bytes * y;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t index = picture.at(x, y);
            // Depths other than 8 are packed two pixels a byte. The mask keeps a larger index from
            // spilling into the neighbouring pixel.
            if (picture.bits == 8)
                row[x] = index;
            else
                row[x / 2] =
                    static_cast<std::uint8_t>(row[x / 2] | (index & 0x0F) << (x % 2 == 0 ? 4 : 0));
        }
    }
    return rows;
}

std::vector<std::uint8_t> encode_png(const Picture& picture, const std::vector<std::uint8_t>& rows,
                                     std::string& error) {
    const Context ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) {
        error = "out of memory";
        return {};
    }
    // Has to be set before encoding, so that libspng collects the output in a buffer of its own.
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = picture.width;
    ihdr.height = picture.height;
    ihdr.bit_depth = static_cast<std::uint8_t>(picture.bits);
    ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
    if (failed(spng_set_ihdr(ctx.get(), &ihdr), "header", error)) return {};
    spng_plte plte{};
    plte.n_entries = picture.bits == 4 ? 16 : 256;
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        plte.entries[i].red = picture.palette[i][0];
        plte.entries[i].green = picture.palette[i][1];
        plte.entries[i].blue = picture.palette[i][2];
    }
    if (failed(spng_set_plte(ctx.get(), &plte), "palette", error)) return {};
    // SPNG_FMT_PNG says the rows already have the depth and layout of the header. FINALIZE also
    // writes the closing chunk, which completes the PNG.
    if (failed(spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                                 SPNG_ENCODE_FINALIZE),
               "pixels", error)) {
        return {};
    }
    std::size_t size = 0;
    int code = 0;
    const std::unique_ptr<void, BufferDeleter> buffer(spng_get_png_buffer(ctx.get(), &size, &code));
    if (!buffer) {
        // Called for the message alone; a code of 0 is replaced so that the error text is still
        // set.
        failed(code == 0 ? SPNG_EINTERNAL : code, "buffer", error);
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

bool decode_png(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& rows,
                std::string& error) {
    const Context ctx(spng_ctx_new(0));
    if (!ctx) {
        error = "out of memory";
        return false;
    }
    // The context reads from the caller's bytes, so png must stay unchanged until decoding ends.
    if (failed(spng_set_png_buffer(ctx.get(), png.data(), png.size()), "buffer", error))
        return false;
    std::size_t size = 0;
    if (failed(spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size), "size", error))
        return false;
    rows.resize(size);
    return !failed(spng_decode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG, 0),
                   "pixels", error);
}

}  // namespace korumi::bench
