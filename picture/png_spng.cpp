// The PNG back end of the Linux build: libspng. It hands the layer the chunks' facts and
// the pixels as png_codec.hpp describes them, and writes what the layer has decided.
#include <cstdlib>
#include <memory>
#include <string>

#include "png_codec.hpp"
#include "spng_owner.hpp"

namespace korumi::picture {
namespace {

std::string read_reason(int code) {
    return std::string("not a readable PNG file: ") + spng_strerror(code);
}

std::string write_reason(const char* step, int code) {
    return std::string("cannot write the PNG (") + step + "): " + spng_strerror(code);
}

// Rows of 1, 2, 4 or 8 bits a pixel, most significant bits first, to one index a byte.
std::vector<std::uint8_t> unpacked(const std::vector<std::uint8_t>& packed, unsigned depth,
                                   std::uint32_t width, std::uint32_t height) {
    // Each row starts on a new byte: 10 pixels of 1 bit take 2 bytes, the last 6 bits being
    // padding.
    const std::size_t row_bytes = (std::size_t{width} * depth + 7) / 8;
    const unsigned mask = (1u << depth) - 1;
    std::vector<std::uint8_t> out(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = packed.data() + y * row_bytes;
        std::uint8_t* line = out.data() + std::size_t{y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t bit = std::size_t{x} * depth;
            // The leftmost pixel sits in the highest bits. At 2 bits a pixel, x 1 starts at bit 2
            // and is shifted by 8 - 2 - 2 = 4, so the byte 0x1B unpacks to 0, 1, 2, 3. The depths
            // divide 8, so no pixel spans two bytes.
            const unsigned shift = 8 - depth - static_cast<unsigned>(bit % 8);
            line[x] = static_cast<std::uint8_t>((row[bit / 8] >> shift) & mask);
        }
    }
    return out;
}

// PLTE, tRNS and pHYs into `chunks`; a chunk the file does not have is no error.
int read_chunks(spng_ctx* ctx, PngChunks& chunks) {
    // Needs chunks.colour_type to be set already, as it decides how tRNS is laid out.
    spng_plte plte{};
    if (const int e = spng_get_plte(ctx, &plte); e == 0) {
        for (std::uint32_t i = 0; i < plte.n_entries; ++i)
            chunks.plte.push_back(
                {plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    } else if (e != SPNG_ECHUNKAVAIL) {
        return e;
    }
    spng_trns trns{};
    if (const int e = spng_get_trns(ctx, &trns); e == 0) {
        chunks.has_trns = true;
        // Stores a 16-bit sample high byte first, the order of the file: 0x01FF becomes 1, 255. A
        // greyscale file thus gives 2 bytes of tRNS and an RGB file 6, whatever the bit depth,
        // where a palette file gives one alpha an entry.
        const auto sample = [&](std::uint16_t v) {
            chunks.trns.push_back(static_cast<std::uint8_t>(v >> 8));
            chunks.trns.push_back(static_cast<std::uint8_t>(v & 0xFF));
        };
        if (chunks.colour_type == png_palette)
            chunks.trns.assign(trns.type3_alpha, trns.type3_alpha + trns.n_type3_entries);
        else if (chunks.colour_type == png_grey)
            sample(trns.gray);
        else
            for (const std::uint16_t v : {trns.red, trns.green, trns.blue}) sample(v);
    } else if (e != SPNG_ECHUNKAVAIL) {
        return e;
    }
    spng_phys phys{};
    if (const int e = spng_get_phys(ctx, &phys); e == 0) {
        chunks.has_phys = true;
        chunks.phys_x = phys.ppu_x;
        chunks.phys_y = phys.ppu_y;
        chunks.phys_unit = phys.unit_specifier;
    } else if (e != SPNG_ECHUNKAVAIL) {
        return e;
    }
    return 0;
}

// The rows as stored (palette files), or RGBA of 8 bits a sample: libspng takes the high
// byte of a 16-bit sample and applies no gamma unless asked to.
int read_pixels(spng_ctx* ctx, PngPixels& out) {
    // The caller must have filled out.chunks, since the format, the flags and the unpacking all
    // follow from it.
    const PngChunks& c = out.chunks;
    // Greyscale files go the RGBA way too, whatever their depth, with their levels spread over 0
    // to 255: level 2 of 4 bits arrives as 34, and read_grey_levels in png_reader.cpp divides it
    // back.
    const int format = c.colour_type == png_palette ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
    std::size_t size = 0;
    if (const int e = spng_decoded_image_size(ctx, format, &size)) return e;
    std::vector<std::uint8_t> pixels(size);
    // The flag makes libspng put tRNS into the alpha of the RGBA pixels. Palette rows stay bare
    // indices; their alphas are passed on in chunks.trns.
    const int flags = c.colour_type == png_palette ? 0 : SPNG_DECODE_TRNS;
    if (const int e = spng_decode_image(ctx, pixels.data(), pixels.size(), format, flags)) return e;
    // Fills only one of the two vectors, as png_image refuses a result that has both.
    if (c.colour_type == png_palette)
        out.indices = unpacked(pixels, c.bit_depth, c.width, c.height);
    else
        out.rgba = std::move(pixels);
    return 0;
}

}  // namespace

// What header() leaves for pixels(). The file's bytes are not copied, so the caller must keep them
// alive and unchanged until the pixels have been decoded.
struct PngDecoder::State {
    State(const std::uint8_t* b, std::size_t s) : bytes(b), size(s) {}
    const std::uint8_t* bytes;
    std::size_t size;
    SpngContext ctx;
    PngChunks chunks;
    // True only after a header() without error; pixels() refuses to decode otherwise.
    bool header_read = false;
};

const char* png_codec_name() {
    return "libspng";
}

PngDecoder::PngDecoder(const std::uint8_t* bytes, std::size_t size)
    : state_(std::make_unique<State>(bytes, size)) {}

// Defined here because destroying the state needs the complete State, which is known only in this
// file.
PngDecoder::~PngDecoder() = default;

// Each call starts afresh with a new context and cleared facts, so nothing of an earlier call can
// reach pixels().
std::string PngDecoder::header(PngChunks& chunks) {
    State& s = *state_;
    s.chunks = {};
    s.header_read = false;
    chunks = {};
    s.ctx.reset(spng_ctx_new(0));
    if (!s.ctx) return "out of memory";
    // Set before the header is read, so that libspng itself turns down a picture with a side
    // beyond the limit.
    spng_set_image_limits(s.ctx.get(), png_max_side, png_max_side);
    if (const int e = spng_set_png_buffer(s.ctx.get(), s.bytes, s.size)) return read_reason(e);
    spng_ihdr ihdr{};
    if (const int e = spng_get_ihdr(s.ctx.get(), &ihdr)) return read_reason(e);
    PngChunks& c = s.chunks;
    c.width = ihdr.width;
    c.height = ihdr.height;
    c.bit_depth = ihdr.bit_depth;
    c.colour_type = ihdr.color_type;
    std::string error;
    // The product is taken in 64 bits, as 65536 x 65536 would wrap to 0 in 32. A picture that is
    // too large skips read_chunks and keeps only the facts of its IHDR.
    if (std::uint64_t{c.width} * c.height > png_max_pixels)
        error = "the picture is too large (" + std::to_string(c.width) + " x " +
                std::to_string(c.height) + " pixels)";
    else if (const int e = read_chunks(s.ctx.get(), c))
        error = read_reason(e);
    // Handed out even with an error, so that the size of a refused picture can still be told. The
    // earlier returns leave the caller's chunks empty.
    chunks = c;
    s.header_read = error.empty();
    return error;
}

// Call it after a header() that gave no error: it goes on with the same context and the chunks
// kept there.
PngPixels PngDecoder::pixels() {
    State& s = *state_;
    PngPixels out;
    out.chunks = s.chunks;
    if (!s.header_read) {
        out.error = "not a readable PNG file: its header was not read";
        return out;
    }
    if (const int e = read_pixels(s.ctx.get(), out)) {
        // An error never comes with pixels; the facts in out.chunks stay.
        out.indices.clear();
        out.rgba.clear();
        out.error = read_reason(e);
    }
    return out;
}

// Leaves `png` untouched unless the whole file has been written.
std::string encode_png(const PngToWrite& picture, std::vector<std::uint8_t>& png) {
    const std::size_t row_bytes =
        (std::size_t{picture.width} * picture.bit_depth * (picture.colour_type == png_rgb ? 3 : 1) +
         7) /
        8;
    // The rows must be packed without gaps or filter bytes: a 4-bit picture 5 pixels wide needs
    // (20 + 7) / 8 = 3 bytes a row.
    if (!picture.rows || picture.rows->size() != row_bytes * picture.height)
        return "cannot write the PNG: the rows do not fill the picture";
    SpngContext ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) return "cannot write the PNG: out of memory";
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = picture.width;
    ihdr.height = picture.height;
    ihdr.bit_depth = static_cast<std::uint8_t>(picture.bit_depth);
    ihdr.color_type = static_cast<std::uint8_t>(picture.colour_type);
    // The header goes in first, because libspng checks a palette against it.
    if (const int e = spng_set_ihdr(ctx.get(), &ihdr)) return write_reason("header", e);
    if (picture.colour_type == png_palette) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(picture.plte.size());
        // The entries array of spng_plte holds 256, so the copy stops there; n_entries keeps the
        // full count and libspng judges it.
        for (std::uint32_t i = 0; i < plte.n_entries && i < 256; ++i) {
            plte.entries[i].red = picture.plte[i][0];
            plte.entries[i].green = picture.plte[i][1];
            plte.entries[i].blue = picture.plte[i][2];
        }
        if (const int e = spng_set_plte(ctx.get(), &plte)) return write_reason("palette", e);
    }
    if (picture.has_phys) {
        spng_phys phys{};
        phys.ppu_x = picture.phys_x;
        phys.ppu_y = picture.phys_y;
        phys.unit_specifier = static_cast<std::uint8_t>(picture.phys_unit);
        if (const int e = spng_set_phys(ctx.get(), &phys)) return write_reason("pHYs", e);
    }
    const std::vector<std::uint8_t>& rows = *picture.rows;
    // SPNG_FMT_PNG takes the rows as they are, in the depth and colour type of the header.
    // Finalising adds the closing IEND, so every other chunk has to be set before this call.
    if (const int e = spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                                        SPNG_ENCODE_FINALIZE))
        return write_reason("pixels", e);
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
    if (!buffer) return write_reason("buffer", error);
    // libspng gives the buffer over to the caller, to be released with free; the owner does so
    // even if the copy into `png` throws.
    const std::unique_ptr<void, decltype(&std::free)> owned(buffer, &std::free);
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    png.assign(data, data + size);
    return {};
}

}  // namespace korumi::picture
