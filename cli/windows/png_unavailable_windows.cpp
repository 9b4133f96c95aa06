// The PNG side of the tool on Windows: Debian builds neither libspng nor libimagequant for
// MinGW, so korumi.exe reads and writes no PNG and reduces no colours. Each entry point
// says so, and the commands and inputs that need it fail with that reason.
#include "colour_reduction.hpp"
#include "png_reader.hpp"
#include "png_writer.hpp"
#include "windows_limits.hpp"

namespace korumi::cli {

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
    return png_unavailable;
}

std::string reduce_colours(const ReductionRequest& /*request*/, Picture& /*picture*/) {
    return "reducing colours is not part of the Windows build (it is made without "
           "libimagequant)";
}

}  // namespace korumi::cli
