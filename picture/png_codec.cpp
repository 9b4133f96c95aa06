// What every back end of png_codec.hpp shares: both of its steps in one call.
#include "png_codec.hpp"

namespace korumi::picture {

PngPixels decode_png(const std::uint8_t* bytes, std::size_t size) {
    PngDecoder decoder(bytes, size);
    PngPixels out;
    if (std::string e = decoder.header(out.chunks); !e.empty()) {
        out.error = std::move(e);
        return out;
    }
    return decoder.pixels();
}

}  // namespace korumi::picture
