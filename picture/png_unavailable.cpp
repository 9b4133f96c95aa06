// PNG where the build has no PNG codec of its own (the page decodes and writes PNG files
// in JavaScript and hands the layer what they hold; a build made without libspng has
// none at all): the back end says so, and the commands and inputs that need it fail with
// that reason.
#include "png_codec.hpp"

namespace korumi::picture {

const char* png_codec_name() {
    return nullptr;
}

struct PngDecoder::State {};

PngDecoder::PngDecoder(const std::uint8_t* /*bytes*/, std::size_t /*size*/) {}

PngDecoder::~PngDecoder() = default;

std::string PngDecoder::header(PngChunks& chunks) {
    chunks = {};
    return std::string(png_unavailable);
}

PngPixels PngDecoder::pixels() {
    PngPixels out;
    out.error = std::string(png_unavailable);
    return out;
}

std::string encode_png(const PngToWrite& /*picture*/, std::vector<std::uint8_t>& /*png*/) {
    return std::string(png_unavailable);
}

}  // namespace korumi::picture
