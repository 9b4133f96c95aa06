/*
 * Makes PNG bytes for tests in two ways and takes them apart again. make_png packs loose samples
 * into rows and lets libspng encode them, while png_file_of frames whatever chunks it is given,
 * such as a header from ihdr_chunk and pixel data from zero_rows_zlib, without asking whether they
 * make sense together. png_chunks goes the other way and splits a finished file. Everything
 * happens in memory, and an error from libspng or zlib ends in a std::runtime_error.
 */
#include "png_maker.hpp"

#include <spng.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace korumi::test {

// Grey, palette and unknown types all count as one channel, so a wrong type is not refused here.
unsigned png_channels(std::uint8_t colour_type) {
    switch (colour_type) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

Bytes make_png(const PngContent& content) {
    const unsigned channels = png_channels(content.colour_type);
    const std::size_t row_samples = std::size_t{content.width} * channels;
    // Rounds up to whole bytes, as each PNG row starts on a byte: 5 grey pixels of 4 bits are 20
    // bits, (20 + 7) / 8 = 3 bytes.
    const std::size_t row_bytes = (row_samples * content.bit_depth + 7) / 8;
    // The zeros matter below 8 bits, where samples are ORed in and the padding bits at the end of
    // a row are left as they are.
    Bytes rows(row_bytes * content.height, 0);
    for (std::uint32_t y = 0; y < content.height; ++y) {
        std::uint8_t* row = rows.data() + y * row_bytes;
        for (std::size_t i = 0; i < row_samples; ++i) {
            // Too few samples throw std::out_of_range; surplus ones are ignored.
            const std::uint16_t v = content.samples.at(y * row_samples + i);
            if (content.bit_depth == 16) {
                std::memcpy(row + i * 2, &v, 2);  // host order, as SPNG_FMT_PNG takes it
            } else if (content.bit_depth == 8) {
                row[i] = static_cast<std::uint8_t>(v);
            } else {
                const std::size_t bit = i * content.bit_depth;
                // The leftmost sample takes the highest bits. At depth 4, sample 0 gets shift 4
                // and sample 1 gets 8 - 4 - 4 = 0. A value must fit the depth, or its upper bits
                // run into the sample to its left.
                const unsigned shift = 8 - content.bit_depth - static_cast<unsigned>(bit % 8);
                row[bit / 8] = static_cast<std::uint8_t>(row[bit / 8] | v << shift);
            }
        }
    }
    // Owned from the start, so that each throw below still frees the context.
    const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                             spng_ctx_free);
    spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = content.width;
    ihdr.height = content.height;
    ihdr.bit_depth = content.bit_depth;
    ihdr.color_type = content.colour_type;
    // The header goes in before the palette and transparency, which depend on its colour type. The
    // setters return 0 for success.
    if (spng_set_ihdr(ctx.get(), &ihdr)) throw std::runtime_error("spng_set_ihdr");
    if (!content.palette.empty()) {
        spng_plte plte{};
        plte.n_entries = static_cast<std::uint32_t>(content.palette.size());
        for (std::size_t i = 0; i < content.palette.size(); ++i)
            plte.entries[i] = {content.palette[i][0], content.palette[i][1], content.palette[i][2],
                               255};
        if (spng_set_plte(ctx.get(), &plte)) throw std::runtime_error("spng_set_plte");
    }
    // One tRNS chunk serves both uses: alpha values by palette entry, or a single grey level that
    // is transparent.
    if (!content.palette_alpha.empty() || content.grey_key) {
        spng_trns trns{};
        trns.n_type3_entries = static_cast<std::uint32_t>(content.palette_alpha.size());
        for (std::size_t i = 0; i < content.palette_alpha.size(); ++i)
            trns.type3_alpha[i] = content.palette_alpha[i];
        if (content.grey_key) trns.gray = *content.grey_key;
        if (spng_set_trns(ctx.get(), &trns)) throw std::runtime_error("spng_set_trns");
    }
    if (content.phys) {
        spng_phys phys{content.phys->across, content.phys->down, content.phys->unit};
        if (spng_set_phys(ctx.get(), &phys)) throw std::runtime_error("spng_set_phys");
    }
    if (int e = spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_PNG,
                                  SPNG_ENCODE_FINALIZE))
        throw std::runtime_error(std::string("spng_encode_image: ") + spng_strerror(e));
    std::size_t size = 0;
    int error = 0;
    void* buffer = spng_get_png_buffer(ctx.get(), &size, &error);
    if (!buffer) throw std::runtime_error("spng_get_png_buffer");
    Bytes out(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
    // The caller owns the buffer it got from libspng, so freeing the context does not release it.
    std::free(buffer);
    return out;
}

std::vector<PngChunk> png_chunks(const Bytes& png) {
    std::vector<PngChunk> chunks;
    // Skips the 8 bytes of the signature without checking them.
    std::size_t at = 8;
    // 12 is the size of an empty chunk: length, type and CRC of 4 bytes each. An IHDR of 13 bytes
    // at 8 thus puts the next chunk at 33.
    while (at + 12 <= png.size()) {
        const std::uint32_t length = std::uint32_t{png[at]} << 24 |
                                     std::uint32_t{png[at + 1]} << 16 |
                                     std::uint32_t{png[at + 2]} << 8 | png[at + 3];
        // A chunk that claims more than is left ends the walk, and those before it are still
        // returned. CRCs are not compared.
        if (at + 12 + length > png.size()) break;
        PngChunk chunk;
        chunk.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        chunk.data.assign(png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

namespace {

void put_u32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace

Bytes u32s(std::initializer_list<std::uint32_t> values) {
    Bytes out;
    for (const std::uint32_t v : values) put_u32(out, v);
    return out;
}

Bytes png_file_of(const std::vector<RawChunk>& chunks) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const RawChunk& c : chunks) {
        put_u32(out, static_cast<std::uint32_t>(c.data.size()));
        // The CRC covers type and data but not the length, hence the two are joined first.
        Bytes body(c.type.begin(), c.type.end());
        body.insert(body.end(), c.data.begin(), c.data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (const std::uint8_t b : body) {
            crc ^= b;
            for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
        out.insert(out.end(), body.begin(), body.end());
        // Flipping one bit is enough to make the stored CRC differ from the computed one.
        put_u32(out, (crc ^ 0xFFFFFFFFu) ^ (c.crc_off ? 1u : 0u));
    }
    return out;
}

RawChunk ihdr_chunk(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                    std::uint8_t type, std::uint8_t interlace) {
    RawChunk c{"IHDR", u32s({width, height})};
    // The two zeros are the compression and filter methods; with the sizes this makes the 13 bytes
    // of an IHDR. No value is checked.
    for (const std::uint8_t b : {depth, type, std::uint8_t{0}, std::uint8_t{0}, interlace})
        c.data.push_back(b);
    return c;
}

Bytes zero_rows_zlib(std::size_t row_bytes, std::uint32_t height) {
    z_stream z{};
    if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit");
    const std::unique_ptr<z_stream, int (*)(z_stream*)> owned(&z, deflateEnd);
    Bytes row(row_bytes + 1, 0);
    Bytes out;
    std::uint8_t buffer[65536];
    // One pass more than there are rows: the last feeds no input and only finishes the stream, so
    // a height of 0 also gives a complete one.
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        // A full buffer may mean that more output is waiting, so deflate is called again until it
        // leaves room.
        do {
            z.next_out = buffer;
            z.avail_out = sizeof buffer;
            const int e = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through, since it only says that the previous call had already
            // delivered everything.
            if (e == Z_STREAM_ERROR) throw std::runtime_error("deflate");
            out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
        } while (z.avail_out == 0);
    }
    return out;
}

}  // namespace korumi::test
