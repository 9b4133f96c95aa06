// PNG where the build has no PNG codec (Debian builds no libspng for MinGW): each entry
// point says so, and the commands and inputs that need it fail with that reason.
#include "png_reader.hpp"
#include "png_writer.hpp"

namespace korumi::picture {
namespace {

constexpr const char* png_unavailable =
    "PNG files are not part of this build (it is made without a PNG codec)";

}  // namespace

PngImage read_png(const std::uint8_t* /*bytes*/, std::size_t /*size*/) {
    PngImage image;
    image.error = png_unavailable;
    return image;
}

const char* png_colour_type_name(unsigned /*colour_type*/) {
    return "unknown";
}

std::string write_png(const Picture& /*picture*/, const PngWriteOptions& /*options*/,
                      std::vector<std::uint8_t>& /*png*/) {
    return std::string(png_unavailable);
}

std::string write_rgb_png(const RgbImage& /*image*/, std::vector<std::uint8_t>& /*png*/) {
    return std::string(png_unavailable);
}

}  // namespace korumi::picture
