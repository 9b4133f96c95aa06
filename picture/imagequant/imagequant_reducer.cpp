/*
 * Reduces RGB pixels to a palette picture with libimagequant. The pixels become opaque RGBA, the
 * colour limit and level precision go onto an attribute object, and the quantized result then
 * yields one index byte a pixel and the palette. Each library handle sits in a unique_ptr with the
 * matching destroy call, so an early return frees what was made. An empty string means success;
 * the picture is written only after quantizing has succeeded.
 */
#include "imagequant_reducer.hpp"

#include <libimagequant.h>

#include <memory>

#include "openmp_threads.hpp"

namespace korumi::picture {
namespace {

struct AttrDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
};
struct ImageDeleter {
    void operator()(liq_image* p) const { liq_image_destroy(p); }
};
struct ResultDeleter {
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};
using LiqAttr = std::unique_ptr<liq_attr, AttrDeleter>;
using LiqImage = std::unique_ptr<liq_image, ImageDeleter>;
using LiqResult = std::unique_ptr<liq_result, ResultDeleter>;

// Codes without a case here read "unexpected failure"; `step` tells which call gave the error.
std::string liq_reason(const char* step, liq_error e) {
    const char* what = e == LIQ_OUT_OF_MEMORY        ? "out of memory"
                       : e == LIQ_QUALITY_TOO_LOW    ? "quality too low"
                       : e == LIQ_VALUE_OUT_OF_RANGE ? "value out of range"
                       : e == LIQ_BUFFER_TOO_SMALL   ? "buffer too small"
                                                     : "unexpected failure";
    return std::string("colour reduction failed (") + step + "): " + what;
}

class ImagequantReducer final : public ColourReducer {
public:
    std::string reduce(const ReductionRequest& request, Picture& picture) const override;
};

}  // namespace

std::string ImagequantReducer::reduce(const ReductionRequest& request, Picture& picture) const {
    // Comes before the library calls, because the limit holds for what this thread calls
    // afterwards.
    limit_openmp_threads(request.threads);
    const std::size_t pixels = std::size_t{request.width} * request.height;
    std::vector<std::uint8_t> rgba(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        // `rgb` must be non-null and hold width * height * 3 bytes.
        for (std::size_t c = 0; c < 3; ++c) rgba[i * 4 + c] = (*request.rgb)[i * 3 + c];
        rgba[i * 4 + 3] = 255;
    }
    const LiqAttr attr(liq_attr_create());
    if (!attr) return "colour reduction failed: out of memory";
    if (const liq_error e = liq_set_max_colors(attr.get(), static_cast<int>(request.colours));
        e != LIQ_OK)
        return liq_reason("colours", e);
    // A MAG palette holds 4 bits a level: the palette and the dithering are computed
    // against the levels the file will hold.
    if (const liq_error e = liq_set_min_posterization(attr.get(), 4); e != LIQ_OK)
        return liq_reason("levels", e);
    // The library image refers to `rgba` without copying it, so the vector is declared first and
    // outlives the image. Gamma 0 selects the library's default.
    const LiqImage image(liq_image_create_rgba(attr.get(), rgba.data(),
                                               static_cast<int>(request.width),
                                               static_cast<int>(request.height), 0));
    if (!image) return "colour reduction failed: the picture was not taken";
    liq_result* raw = nullptr;
    if (const liq_error e = liq_image_quantize(image.get(), attr.get(), &raw); e != LIQ_OK)
        return liq_reason("quantize", e);
    const LiqResult result(raw);
    // Takes effect in the remapping, so it has to be set before that call.
    liq_set_dithering_level(result.get(), request.dither ? 1.0f : 0.0f);
    picture.width = request.width;
    picture.height = request.height;
    picture.stride = request.width;
    picture.pixels.assign(pixels, 0);
    if (const liq_error e = liq_write_remapped_image(result.get(), image.get(),
                                                     picture.pixels.data(), picture.pixels.size());
        e != LIQ_OK)
        return liq_reason("remap", e);
    // Fetched after the remapping, which may still refine the palette. The pointer belongs to
    // `result`.
    const liq_palette* palette = liq_get_palette(result.get());
    picture.palette = {};
    for (unsigned i = 0; i < palette->count; ++i)
        picture.palette[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
    // The number asked for, not the number found: 16 asked and 9 found gives 16 colours, with
    // entries 9 to 15 left black by the clearing above.
    picture.colours = request.colours;
    picture.bits = request.colours <= 16 ? 4 : 8;
    return {};
}

const ColourReducer& imagequant_reducer() {
    static const ImagequantReducer reducer;
    return reducer;
}

}  // namespace korumi::picture
