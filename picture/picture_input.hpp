// What tomag makes of an input that is not a plain BMP for the library's file encoder:
// a PNG file (known by its signature), or a BMP variant of today's programs. Either way
// the result is a palette picture for the library's memory face, or a reason. Direct
// colours of either become palette pictures by the same rules (true_colour.hpp), and every
// picture is held to the table of limits at its own depth once that is settled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "background.hpp"
#include "colour_reduction.hpp"
#include "korumi/picture.hpp"
#include "png_codec.hpp"

namespace korumi::picture {

struct InputOptions {
    unsigned depth = 0;    // --depth: 4 or 8; 0 chooses by the indices used
    unsigned colours = 0;  // --colours: 16 or 256 reduces pictures of more; 0 does not
    bool dither = false;   // --dither
    unsigned threads = 1;  // the reducer's threads for one conversion
    const ColourReducer* reducer = nullptr;  // none: --colours is refused
    // --background: transparent pixels of PNG files put onto it; none: partial alpha is
    // refused and fully transparent pixels take entry 0, black.
    std::optional<Rgb> background;
    // Said after "has N colours; MAG holds at most 256": how the front end reduces them.
    std::string_view more_colours_remedy = " (--colours 16 or --colours 256 reduces them)";
};

struct PictureInput {
    enum class Kind {
        file_encoder,  // a BMP the library's file encoder takes as it is
        picture,       // `picture` is ready for encode_mag
        failed,        // `error` says why
    } kind = Kind::failed;
    Picture picture;
    bool transparent = false;  // entry 0 stands for the fully transparent pixels
    std::vector<std::string> warnings;
    std::string error;
    Error library_error = Error::none;  // failed in the library: its code
};

// Why a PNG file whose chunks say `chunks` cannot be converted, whatever its pixels: the
// table of limits at the depth forced, else at the most permissive one (a palette file's
// depth follows the indices it uses, direct colours are counted or reduced only once
// decoded, and 16 colours take the most). Empty: its pixels may be decoded. Asked between
// the two steps of the back end (PngDecoder), and by the page before its browser decodes.
std::string png_header_refusal(const PngChunks& chunks, const InputOptions& options);

// `bytes`: the whole PNG file, decoded by this build's back end once its header passes
// png_header_refusal.
PictureInput picture_from_png(const std::uint8_t* bytes, std::size_t size,
                              const InputOptions& options);
// A PNG file as a back end outside this build decoded it (the page's browser); held to
// png_header_refusal as well.
PictureInput picture_from_png_pixels(PngPixels decoded, const InputOptions& options);
// `bytes`: a whole BMP file that the library's file encoder refuses.
PictureInput picture_from_bmp_variant(const std::uint8_t* bytes, std::size_t size,
                                      const InputOptions& options);
// `bytes`: a whole BMP file of any kind, as a palette picture as the tool reads it: the
// files the library's file encoder takes through the library's own reader (their levels
// as stored), every other kind as picture_from_bmp_variant reads it. Never file_encoder.
PictureInput picture_of_bmp(const std::uint8_t* bytes, std::size_t size,
                            const InputOptions& options);

}  // namespace korumi::picture
