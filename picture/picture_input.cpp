/*
 * Turns the bytes of a PNG or BMP file into a palette picture, or into a failure with its reason.
 * A picture that already has a palette goes straight to ready; direct colours of either format
 * meet in from_rgba, which indexes them and hands them to ready, or to reduced when fewer colours
 * are asked for. Both ends settle the depth first and then ask the table of limits, because the
 * limits depend on the depth. Warnings travel along as a moved vector, so a failure still carries
 * those gathered before it.
 */
#include "picture_input.hpp"

#include <algorithm>

#include "bmp_variants.hpp"
#include "colour_reduction.hpp"
#include "korumi/mag_limits.hpp"
#include "png_chunk_reader.hpp"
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

// The remedy is appended as it stands, so it must bring its own separator.
std::string too_many(std::uint32_t distinct, const InputOptions& options) {
    return "has " + std::to_string(distinct) + " colours; MAG holds at most 256" +
           std::string(options.more_colours_remedy);
}

// The table of limits at the depth the picture has now.
std::string limit_problem(const Picture& p) {
    return encoder_size_refusal(p.width, p.height, p.bits);
}

// `rgb` reduced to the colours of --colours.
PictureInput reduced(const std::vector<std::uint8_t>& rgb, std::uint32_t width,
                     std::uint32_t height, const InputOptions& options,
                     std::vector<std::string> warnings) {
    PictureInput out;
    if (!options.reducer) return failure(std::string(reduction_unavailable), std::move(warnings));
    // The depth of the result is known before the work: 16 or 256 colours as asked.
    const unsigned bits = options.depth ? options.depth : options.colours <= 16 ? 4 : 8;
    // Asked before the reducer runs, so that a picture too large costs no quantizing. Without a
    // forced depth, 16 colours are checked at 4 bits and 256 at 8; a forced depth replaces either.
    if (std::string e = encoder_size_refusal(width, height, bits); !e.empty())
        return failure(std::move(e), std::move(warnings));
    // The fields are filled by position, in the order of ReductionRequest. The request only points
    // to `rgb`, which has to stay alive until reduce returns.
    ReductionRequest request{&rgb, width, height, options.colours, options.dither, options.threads};
    if (std::string e = options.reducer->reduce(request, out.picture); !e.empty())
        return failure(std::move(e), std::move(warnings));
    // Without a forced depth the reducer's own choice is passed on, so `bits` must be set by every
    // reducer.
    if (std::string e = settle_depth(out.picture, options.depth ? options.depth : out.picture.bits);
        !e.empty())
        return failure(std::move(e), std::move(warnings));
    // The check above used the expected depth; this one uses the size and depth that the picture
    // really has.
    if (std::string e = limit_problem(out.picture); !e.empty())
        return failure(std::move(e), std::move(warnings));
    out.kind = PictureInput::Kind::picture;
    out.warnings = std::move(warnings);
    return out;
}

PictureInput ready(Picture picture, const InputOptions& options,
                   std::vector<std::string> warnings) {
    if (std::string e = settle_depth(picture, options.depth); !e.empty())
        return failure(std::move(e), std::move(warnings));
    if (std::string e = limit_problem(picture); !e.empty())
        return failure(std::move(e), std::move(warnings));
    PictureInput out;
    out.kind = PictureInput::Kind::picture;
    out.picture = std::move(picture);
    out.warnings = std::move(warnings);
    return out;
}

// Direct colours (RGBA) by the rules of true_colour, reduced when --colours asks for
// fewer than they have.
PictureInput from_rgba(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                       const InputOptions& options, std::vector<std::string> warnings) {
    IndexedColours colours = index_colours(rgba, width, height);
    rgba = {};
    if (!colours.error.empty()) return failure(std::move(colours.error), std::move(warnings));
    // Added before the ways part, so that the warning goes out with a reduced picture, an exact
    // one or a failure.
    if (colours.transparent)
        warnings.emplace_back(
            "transparent pixels become palette entry 0, black: MAG has no transparency");
    // 0 colours means that no reduction was asked for. The comparison is strict: 16 colours found
    // with 16 asked for keep their exact values, while 17 are reduced.
    if (options.colours && colours.distinct > options.colours) {
        if (colours.fits) {
            // The reduction wants every pixel's colour; the palette picture has them.
            const Picture& p = colours.picture;
            // Three bytes for each index: pixel 2 with index 5 fills bytes 6 to 8 from palette
            // entry 5. The reducer reads width * height pixels, so this relies on rows without
            // padding.
            colours.rgb.resize(p.pixels.size() * 3);
            for (std::size_t i = 0; i < p.pixels.size(); ++i)
                std::copy_n(p.palette[p.pixels[i]].begin(), 3,
                            colours.rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
        }
        PictureInput out = reduced(colours.rgb, width, height, options, std::move(warnings));
        // reduced builds its result afresh and knows nothing of transparency, so the flag is set
        // here, on a failure as well.
        out.transparent = colours.transparent;
        return out;
    }
    // Reached when no reduction applied: 300 colours fail here without --colours, but with
    // --colours 256 they have already returned above.
    if (!colours.fits) return failure(too_many(colours.distinct, options), std::move(warnings));
    PictureInput out = ready(std::move(colours.picture), options, std::move(warnings));
    out.transparent = colours.transparent;
    return out;
}

// The palette picture of a read PNG file: its own indices, or its colours indexed (or
// reduced).
PictureInput indexed_png(PngImage& image, const InputOptions& options) {
    // Moves the members it needs out of `image`; the caller still reads two_hundred_lines from it
    // afterwards, which stays untouched here.
    if (!image.error.empty()) return failure(std::move(image.error), std::move(image.warnings));
    if (image.indexed) return ready(std::move(image.picture), options, std::move(image.warnings));
    return from_rgba(std::move(image.rgba), image.width, image.height, options,
                     std::move(image.warnings));
}

}  // namespace

// Before the pixels are counted the depth is known only if it is forced. Otherwise the most
// permissive depth is tried and marked as not known, so a picture that passes here can still be
// refused by limit_problem later.
std::string png_header_refusal(const PngChunks& chunks, const InputOptions& options) {
    const bool forced = options.depth != 0;
    return encoder_size_refusal(chunks.width, chunks.height,
                                forced ? options.depth : most_permissive_bits, forced);
}

PictureInput picture_from_png(const std::uint8_t* bytes, std::size_t size,
                              const InputOptions& options) {
    // The layer's own chunk reader first, so that a broken chunk layout is refused in the
    // same words on every system.
    PngPixels checked;
    // The error is handed on inside a PngPixels instead of going to failure directly, so that it
    // takes the same way through png_image as an error found in decoding.
    if (std::string e = read_png_chunks(bytes, size, checked.chunks); !e.empty()) {
        checked.error = std::move(e);
        return picture_from_png_pixels(std::move(checked), options);
    }
    PngDecoder decoder(bytes, size);
    PngPixels header;
    if (std::string e = decoder.header(header.chunks); !e.empty()) {
        header.error = std::move(e);
        return picture_from_png_pixels(std::move(header), options);
    }
    // Stands between header and pixels, so that an oversized picture is refused before its pixels
    // are asked for.
    if (std::string e = png_header_refusal(header.chunks, options); !e.empty())
        return failure(std::move(e));
    return picture_from_png_pixels(decoder.pixels(), options);
}

PictureInput picture_from_png_pixels(PngPixels decoded, const InputOptions& options) {
    // Checked here too, since this function can be called directly with pixels decoded elsewhere.
    // With an error set, the chunks are not consulted and the error is reported instead.
    if (decoded.error.empty()) {
        if (std::string e = png_header_refusal(decoded.chunks, options); !e.empty())
            return failure(std::move(e));
    }
    PngReadOptions read_options;
    read_options.background = options.background;
    PngImage image = png_image(std::move(decoded), read_options);
    PictureInput out = indexed_png(image, options);
    // Set last, for all paths: a picture indexed from RGBA or made by the reducer is a new one,
    // built without knowledge of this flag.
    out.picture.two_hundred_lines = image.two_hundred_lines;
    return out;
}

PictureInput picture_from_bmp_variant(const std::uint8_t* bytes, std::size_t size,
                                      const InputOptions& options) {
    BmpVariant variant = read_bmp_variant(bytes, size, options.depth);
    switch (variant.kind) {
        // No picture is filled in: the caller has to give the bytes to the library itself, as
        // picture_of_bmp does.
        case BmpVariant::Kind::plain: {
            PictureInput out;
            out.kind = PictureInput::Kind::file_encoder;
            return out;
        }
        case BmpVariant::Kind::picture: {
            // The variant's reader has chosen the depth (1- and 2-bit files widened to 16).
            InputOptions kept = options;
            // A forced depth stays; otherwise ready gets the reader's 4 or 8 instead of 0.
            if (!kept.depth) kept.depth = variant.picture.bits;
            return ready(std::move(variant.picture), kept, {});
        }
        case BmpVariant::Kind::true_colour:
            return from_rgba(std::move(variant.rgba), variant.width, variant.height, options, {});
        case BmpVariant::Kind::refused:
            break;
    }
    return failure(variant.reason);
}

PictureInput picture_of_bmp(const std::uint8_t* bytes, std::size_t size,
                            const InputOptions& options) {
    PictureInput input = picture_from_bmp_variant(bytes, size, options);
    // Pictures and failures are final; only a plain file goes on to read_bmp.
    if (input.kind != PictureInput::Kind::file_encoder) return input;
    const Result r = read_bmp(InputSource::memory(bytes, size), input.picture);
    if (!r) {
        PictureInput out = failure(r.message());
        // Only a failure of read_bmp sets the library's code here; refusals by the variant reader
        // have returned above with their text alone.
        out.library_error = r.error();
        return out;
    }
    // Until here the kind still says file_encoder, although the picture has now been read.
    input.kind = PictureInput::Kind::picture;
    return input;
}

}  // namespace korumi::picture
