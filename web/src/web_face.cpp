// The codec for the page: the library's memory face, the project's CP932 module and the
// picture layer behind a few C functions that the JavaScript layer (api.js) calls. The
// page's PNG back end is here and in the page: the browser decodes the pixels and the page
// writes the files; the chunks' facts are read here, and the layer decides the rest. Pictures and
// byte strings cross as handles that JavaScript frees; what a picture says of itself crosses as one
// JSON text. A call that fails returns no handle and leaves its reason in
// korumi_web_reason() and the library's code of it in korumi_web_code().
#include <emscripten/emscripten.h>
#include <emscripten/heap.h>
#include <malloc.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cp932.hpp"
#include "display_text.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/mag_info.hpp"
#include "korumi/mag_limits.hpp"
#include "korumi/picture.hpp"
#include "picture_input.hpp"
#include "png_chunk_reader.hpp"
#include "png_writer.hpp"
#include "true_colour.hpp"

struct korumi_web_picture {
    korumi::Picture picture;
    std::optional<korumi::MagInfo> info;  // of a decoded MAG file
    bool transparent = false;             // of RGBA pixels: entry 0 stands for transparency
    std::string facts;                    // the JSON text of korumi_web_facts
};

struct korumi_web_bytes {
    std::vector<std::uint8_t> bytes;
};

// A PNG file to write, as the layer decided it: its facts as JSON, its PLTE and its rows.
struct korumi_web_png {
    korumi::picture::PngToWrite file;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint8_t> plte;  // 3 bytes an entry
    std::string facts;
};

namespace {

using Picture = korumi_web_picture;
using Bytes = korumi_web_bytes;
using Png = korumi_web_png;

std::string& last_reason() {
    static std::string reason;
    return reason;
}

// The library's code of the last refusal; 0 for one of the page's own.
int& last_code() {
    static int code = 0;
    return code;
}

// A reason can quote bytes of the file (a chunk's type): its controls are escaped as the
// tool shows them ("\x00"), so that no NUL cuts the C string JavaScript reads.
template <typename T>
T* refuse(std::string_view reason) {
    last_reason() = korumi::text::shown_name(reason);
    last_code() = 0;
    return nullptr;
}

template <typename T>
T* refuse(const korumi::Result& result) {
    refuse<T>(result.message());
    last_code() = static_cast<int>(result.error());
    return nullptr;
}

// Whether `bytes` more can still be had from the memory the module may grow to. Checked
// before the large allocations, so that a picture too large for the page is refused with a
// reason rather than ending the module.
bool memory_allows(std::uint64_t bytes) {
    const std::uint64_t max = emscripten_get_heap_max();
    const std::uint64_t used = emscripten_get_heap_size();
    return used < max && bytes <= max - used;
}

constexpr std::string_view too_large_for_memory = "the picture is too large for the page's memory";

// Working memory of the codec for a picture: its BMP form, the copies the stages make of it
// and the result, as a multiple of the BMP form.
std::uint64_t codec_memory(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t row = korumi::round_up_4(width);
    return 6 * (row * height + 1078);
}

std::string_view view(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

std::string json_flag(bool value) {
    return value ? "true" : "false";
}

std::string json_number(std::uint64_t value) {
    return std::to_string(value);
}

// The texts and fields of a MAG file: the texts without the blanks that pad them, as UTF-8.
std::string info_json(const korumi::MagInfo& info) {
    const korumi::MagHeader& h = info.header;
    const auto text = [](std::string_view cp932) {
        return korumi::text::json_string(
            korumi::text::utf8_from_cp932_lossy(korumi::text::trim_blanks(cp932)));
    };
    std::string out = "{\"machine\":" + text(info.machine_code);
    out += ",\"user\":" + text(info.user_name);
    out += ",\"comment\":" + text(info.comment);
    out += ",\"commentSize\":" + json_number(info.comment_size);
    const std::pair<const char*, std::uint32_t> fields[] = {{"machineNumber", h.machine},
                                                            {"machineFlags", h.machine_flags},
                                                            {"screenMode", h.screen_mode},
                                                            {"xStart", h.x_start},
                                                            {"yStart", h.y_start},
                                                            {"xEnd", h.x_end},
                                                            {"yEnd", h.y_end},
                                                            {"flagAOffset", h.flag_a_offset},
                                                            {"flagBOffset", h.flag_b_offset},
                                                            {"flagBSize", h.flag_b_size},
                                                            {"pixelOffset", h.pixel_offset},
                                                            {"pixelSize", h.pixel_size},
                                                            {"headerPosition", info.header_pos}};
    for (const auto& [name, value] : fields)
        out += std::string(",\"") + name + "\":" + json_number(value);
    out += ",\"twoHundredLines\":" + json_flag(h.two_hundred_lines());
    out += ",\"eightColours\":" + json_flag(h.eight_colours());
    out += ",\"digitalPalette\":" + json_flag(h.digital_palette());
    return out + "}";
}

void describe(Picture& p) {
    const korumi::Picture& pic = p.picture;
    std::string out = "{\"width\":" + json_number(pic.width);
    out += ",\"height\":" + json_number(pic.height);
    out += ",\"bits\":" + json_number(pic.bits);
    out += ",\"colours\":" + json_number(pic.colours);
    out += ",\"twoHundredLines\":" + json_flag(pic.two_hundred_lines);
    out += ",\"eightColours\":" + json_flag(pic.eight_colours);
    out += ",\"digitalPalette\":" + json_flag(pic.digital_palette);
    out += ",\"transparent\":" + json_flag(p.transparent);
    if (p.info) out += ",\"info\":" + info_json(*p.info);
    p.facts = out + "}";
}

Picture* finished(std::unique_ptr<Picture> p) {
    describe(*p);
    return p.release();
}

Bytes* bytes_of(std::string_view text) {
    auto out = std::make_unique<Bytes>();
    out->bytes.assign(text.begin(), text.end());
    return out.release();
}

// The CP932 form of a text typed in the page, or why there is none.
std::optional<std::string> to_cp932(std::string_view utf8, std::string_view field) {
    std::optional<std::string> bytes = korumi::text::cp932_from_utf8(utf8);
    if (!bytes) refuse<void>(std::string(field) + ": has characters that CP932 cannot hold");
    return bytes;
}

}  // namespace

extern "C" {

// The reason of the last call that returned no handle.
EMSCRIPTEN_KEEPALIVE const char* korumi_web_reason() {
    return last_reason().c_str();
}

// Its code, that of korumi.h (0: a refusal of the page's own, which has none).
EMSCRIPTEN_KEEPALIVE int korumi_web_code() {
    return last_code();
}

// The bytes allocated in the module's memory now.
EMSCRIPTEN_KEEPALIVE std::size_t korumi_web_heap_in_use() {
    return static_cast<std::size_t>(mallinfo().uordblks);
}

EMSCRIPTEN_KEEPALIVE Picture* korumi_web_decode_mag(const std::uint8_t* data, std::size_t size) {
    const korumi::InputSource source = korumi::InputSource::memory(data, size);
    korumi::MagInfo info;
    if (korumi::Result r = korumi::read_mag_info(source, info); !r) return refuse<Picture>(r);
    if (!memory_allows(codec_memory(info.header.width(), info.header.height())))
        return refuse<Picture>(too_large_for_memory);
    auto p = std::make_unique<Picture>();
    if (korumi::Result r = korumi::decode_mag(source, p->picture, &info); !r)
        return refuse<Picture>(r);
    p->info = std::move(info);
    return finished(std::move(p));
}

// Every BMP kind the picture layer reads, as `korumi tomag` reads it: the files the
// library's file encoder takes through the library's own reader, the others through the
// layer's (palette files as they are, direct colours by the rules for PNG files).
EMSCRIPTEN_KEEPALIVE Picture* korumi_web_read_bmp(const std::uint8_t* data, std::size_t size) {
    if (!memory_allows(4 * std::uint64_t{size})) return refuse<Picture>(too_large_for_memory);
    korumi::picture::InputOptions options;
    options.more_colours_remedy = {};  // the page does not reduce colours
    korumi::picture::PictureInput input = korumi::picture::picture_of_bmp(data, size, options);
    if (input.kind != korumi::picture::PictureInput::Kind::picture) {
        refuse<Picture>(input.error);
        last_code() = static_cast<int>(input.library_error);
        return nullptr;
    }
    auto p = std::make_unique<Picture>();
    p->picture = std::move(input.picture);
    p->transparent = input.transparent;
    return finished(std::move(p));
}

// RGBA pixels (as a canvas gives them) to a palette picture by the tool's rules for PNG
// files: colours in the order of first appearance, fully transparent pixels entry 0 and
// black, partial alpha refused, 16 colours when every index is below 16.
EMSCRIPTEN_KEEPALIVE Picture* korumi_web_index_rgba(const std::uint8_t* rgba, std::uint32_t width,
                                                    std::uint32_t height) {
    if (width == 0 || height == 0) return refuse<Picture>(korumi::Error::bad_dimensions);
    // Before the colours are counted, at the depth that takes the most.
    if (std::string why =
            korumi::encoder_size_refusal(width, height, korumi::most_permissive_bits, false);
        !why.empty())
        return refuse<Picture>(why);
    const std::size_t pixels = std::size_t{width} * height;
    if (!memory_allows(6 * std::uint64_t{pixels})) return refuse<Picture>(too_large_for_memory);
    korumi::picture::IndexedColours colours = korumi::picture::index_colours(
        std::vector<std::uint8_t>(rgba, rgba + 4 * pixels), width, height);
    if (!colours.error.empty()) return refuse<Picture>(colours.error);
    if (!colours.fits)
        return refuse<Picture>("has " + std::to_string(colours.distinct) +
                               " colours; MAG holds at most 256");
    auto p = std::make_unique<Picture>();
    p->picture = std::move(colours.picture);
    p->transparent = colours.transparent;
    if (std::string e = korumi::picture::settle_depth(p->picture, 0); !e.empty())
        return refuse<Picture>(e);
    if (std::string why = korumi::encoder_size_refusal(width, height, p->picture.bits);
        !why.empty())
        return refuse<Picture>(why);
    return finished(std::move(p));
}

// Whether the encoder takes a picture of width x height at `bits` (4 or 8), asked from a
// file's header before its pixels are read: 1 when it does; 0 when it does not, with the
// table's reason (its numbers and what to try) and code left as for a refusal. `bits` 0:
// the depth is not known yet, and the most permissive one is asked.
EMSCRIPTEN_KEEPALIVE int korumi_web_size_check(std::uint32_t width, std::uint32_t height,
                                               unsigned bits) {
    const bool known = bits == 4 || bits == 8;
    const unsigned at = known ? bits : korumi::most_permissive_bits;
    if (korumi::Result r = korumi::check_encoder_size(width, height, at); !r) {
        refuse<void>(korumi::encoder_size_refusal(width, height, at, known));
        last_code() = static_cast<int>(r.error());
        return 0;
    }
    return 1;
}

// A picture for JavaScript to fill (indices, then palette) and encode.
EMSCRIPTEN_KEEPALIVE Picture* korumi_web_picture_new(std::uint32_t width, std::uint32_t height,
                                                     std::uint32_t bits, std::uint32_t colours,
                                                     unsigned screen_mode) {
    if (bits != 4 && bits != 8) return refuse<Picture>(korumi::Error::unsupported_depth);
    if (width == 0 || height == 0) return refuse<Picture>(korumi::Error::bad_dimensions);
    // The format's sides; the encoder's limits are encodeMag's (a decoded picture may be
    // saved as a BMP whatever they say).
    if (width > korumi::mag_max_side || height > korumi::mag_max_side)
        return refuse<Picture>(korumi::Error::too_large);
    if (colours > (1u << bits)) return refuse<Picture>(korumi::Error::colour_table_too_large);
    if (!memory_allows(codec_memory(width, height))) return refuse<Picture>(too_large_for_memory);
    auto p = std::make_unique<Picture>();
    korumi::Picture& pic = p->picture;
    pic.width = width;
    pic.height = height;
    pic.bits = bits;
    pic.colours = colours;
    pic.stride = width;
    pic.pixels.assign(std::size_t{width} * height, 0);
    pic.two_hundred_lines = (screen_mode & korumi::screen_mode_200_lines) != 0;
    pic.eight_colours = (screen_mode & korumi::screen_mode_8_colours) != 0;
    pic.digital_palette = (screen_mode & korumi::screen_mode_digital) != 0;
    return finished(std::move(p));
}

// Width * height palette indices, rows top line first.
EMSCRIPTEN_KEEPALIVE std::uint8_t* korumi_web_indices(Picture* p) {
    return p->picture.pixels.data();
}

// 256 entries of red, green and blue.
EMSCRIPTEN_KEEPALIVE std::uint8_t* korumi_web_palette(Picture* p) {
    return p->picture.palette[0].data();
}

// Size, depth, colours, flags and, of a MAG file, its texts and header fields, as JSON.
EMSCRIPTEN_KEEPALIVE const char* korumi_web_facts(const Picture* p) {
    return p->facts.c_str();
}

EMSCRIPTEN_KEEPALIVE void korumi_web_picture_free(Picture* p) {
    delete p;
}

EMSCRIPTEN_KEEPALIVE Bytes* korumi_web_encode_mag(const Picture* p, const std::uint8_t* header,
                                                  std::size_t header_size, unsigned flags) {
    const korumi::Picture& pic = p->picture;
    if (std::string why = korumi::encoder_size_refusal(pic.width, pic.height, pic.bits);
        !why.empty())
        return refuse<Bytes>(why);
    auto out = std::make_unique<Bytes>();
    korumi::OutputSink sink = korumi::OutputSink::memory(out->bytes);
    korumi::PictureEncodeOptions options;
    options.exact_levels = (flags & 1u) != 0;
    if (korumi::Result r =
            korumi::encode_mag(p->picture, std::string(view(header, header_size)), sink, options);
        !r)
        return refuse<Bytes>(r);
    return out.release();
}

// A BMP file to MAG bytes as `korumi tomag` converts it: the files the library's file
// encoder takes go to that encoder as they are (so a short colour table stays as short as
// the tool writes it), every other kind through the picture layer.
EMSCRIPTEN_KEEPALIVE Bytes* korumi_web_bmp_to_mag(const std::uint8_t* data, std::size_t size,
                                                  const std::uint8_t* header,
                                                  std::size_t header_size, unsigned flags) {
    if (!memory_allows(4 * std::uint64_t{size})) return refuse<Bytes>(too_large_for_memory);
    korumi::picture::InputOptions input_options;
    input_options.more_colours_remedy = {};  // the page does not reduce colours
    korumi::picture::PictureInput input =
        korumi::picture::picture_from_bmp_variant(data, size, input_options);
    if (input.kind == korumi::picture::PictureInput::Kind::failed)
        return refuse<Bytes>(input.error);
    auto out = std::make_unique<Bytes>();
    korumi::OutputSink sink = korumi::OutputSink::memory(out->bytes);
    const std::string header_text(view(header, header_size));
    const bool exact_levels = (flags & 1u) != 0;
    if (input.kind == korumi::picture::PictureInput::Kind::picture) {
        const korumi::Picture& pic = input.picture;
        if (std::string why = korumi::encoder_size_refusal(pic.width, pic.height, pic.bits);
            !why.empty())
            return refuse<Bytes>(why);
        korumi::PictureEncodeOptions options;
        options.exact_levels = exact_levels;
        if (korumi::Result r = korumi::encode_mag(pic, header_text, sink, options); !r)
            return refuse<Bytes>(r);
        return out.release();
    }
    const korumi::InputSource source = korumi::InputSource::memory(data, size);
    korumi::EncodeRequest request{"picture.bmp", "picture.mag", header_text, ""};
    request.source = &source;
    request.sink = &sink;
    korumi::EncodeOptions options;
    options.exact_levels = exact_levels;
    options.temp_in_memory = true;
    if (korumi::Result r = korumi::encode_mag(request, options); !r) return refuse<Bytes>(r);
    return out.release();
}

EMSCRIPTEN_KEEPALIVE Bytes* korumi_web_write_bmp(const Picture* p) {
    auto out = std::make_unique<Bytes>();
    korumi::OutputSink sink = korumi::OutputSink::memory(out->bytes);
    if (korumi::Result r = korumi::write_bmp(p->picture, sink); !r) return refuse<Bytes>(r);
    return out.release();
}

// What a PNG file's chunks say of its size, or why it is refused, before the browser
// decodes it: {"width", "height"}. The first of the back end's two steps (png_codec.hpp):
// a picture past the format's limits is refused here, as the tool refuses it before its
// back end decodes, so that the browser never makes its pixels.
EMSCRIPTEN_KEEPALIVE Bytes* korumi_web_png_header(const std::uint8_t* data, std::size_t size) {
    korumi::picture::PngChunks chunks;
    if (std::string e = korumi::picture::read_png_chunks(data, size, chunks); !e.empty())
        return refuse<Bytes>(e);
    if (std::string e = korumi::picture::png_header_refusal(chunks, {}); !e.empty())
        return refuse<Bytes>(e);
    if (!memory_allows(8 * std::uint64_t{chunks.width} * chunks.height))
        return refuse<Bytes>(too_large_for_memory);
    return bytes_of("{\"width\":" + json_number(chunks.width) +
                    ",\"height\":" + json_number(chunks.height) + "}");
}

// A PNG file (`data`) with the pixels the browser decoded of it (RGBA, not premultiplied,
// no colour conversion, `width` x `height`) to a palette picture by the picture layer's
// rules, as `korumi tomag` makes it. `background`: "#rrggbb" or a name, as --background
// takes it; empty: none.
EMSCRIPTEN_KEEPALIVE Picture* korumi_web_picture_from_png(
    const std::uint8_t* data, std::size_t size, const std::uint8_t* rgba, std::size_t rgba_size,
    std::uint32_t width, std::uint32_t height, const std::uint8_t* background,
    std::size_t background_size) {
    korumi::picture::PngPixels decoded;
    if (std::string e = korumi::picture::read_png_chunks(data, size, decoded.chunks); !e.empty())
        return refuse<Picture>(e);
    const korumi::picture::PngChunks& c = decoded.chunks;
    if (width != c.width || height != c.height || rgba_size != 4 * std::size_t{width} * height)
        return refuse<Picture>("not a readable PNG file: the browser gave " + json_number(width) +
                               " x " + json_number(height) + " pixels of a picture of " +
                               json_number(c.width) + " x " + json_number(c.height));
    if (!memory_allows(8 * std::uint64_t{rgba_size})) return refuse<Picture>(too_large_for_memory);
    korumi::picture::InputOptions options;
    options.more_colours_remedy = {};  // the page does not reduce colours
    if (background_size) {
        options.background = korumi::picture::parse_colour(view(background, background_size));
        if (!options.background)
            return refuse<Picture>("background: not a colour (#rrggbb, rrggbb or one of " +
                                   std::string(korumi::picture::background_names) + ")");
    }
    decoded.rgba.assign(rgba, rgba + rgba_size);
    korumi::picture::PictureInput input =
        korumi::picture::picture_from_png_pixels(std::move(decoded), options);
    if (input.kind != korumi::picture::PictureInput::Kind::picture)
        return refuse<Picture>(input.error);
    auto p = std::make_unique<Picture>();
    p->picture = std::move(input.picture);
    p->transparent = input.transparent;
    return finished(std::move(p));
}

// The PNG file of a picture as the layer decides it (`korumi topng` without --aspect):
// the page writes it.
EMSCRIPTEN_KEEPALIVE Png* korumi_web_png_to_write(const Picture* p) {
    auto out = std::make_unique<Png>();
    out->file = korumi::picture::png_to_write(p->picture, {}, out->rows);
    out->file.rows = &out->rows;
    for (const auto& entry : out->file.plte)
        out->plte.insert(out->plte.end(), entry.begin(), entry.end());
    const korumi::picture::PngToWrite& f = out->file;
    std::string facts = "{\"width\":" + json_number(f.width);
    facts += ",\"height\":" + json_number(f.height);
    facts += ",\"bitDepth\":" + json_number(f.bit_depth);
    facts += ",\"colourType\":" + json_number(f.colour_type);
    facts += ",\"plteEntries\":" + json_number(f.plte.size());
    facts += ",\"rowsSize\":" + json_number(out->rows.size());
    if (f.has_phys)
        facts += ",\"phys\":{\"x\":" + json_number(f.phys_x) + ",\"y\":" + json_number(f.phys_y) +
                 ",\"unit\":" + json_number(f.phys_unit) + "}";
    out->facts = facts + "}";
    return out.release();
}

EMSCRIPTEN_KEEPALIVE const char* korumi_web_png_facts(const Png* png) {
    return png->facts.c_str();
}

// The rows packed at the bit depth, top line first, without filter bytes.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* korumi_web_png_rows(const Png* png) {
    return png->rows.data();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* korumi_web_png_plte(const Png* png) {
    return png->plte.data();
}

EMSCRIPTEN_KEEPALIVE void korumi_web_png_free(Png* png) {
    delete png;
}

// The header text that `korumi tomag --machine --user --memo` writes of the same texts
// (UTF-8 here), in CP932: composed by the library's compose_header_text, the machine code
// and the user name cut to 4 and 17 bytes at whole characters.
EMSCRIPTEN_KEEPALIVE Bytes* korumi_web_header_text(const std::uint8_t* machine,
                                                   std::size_t machine_size,
                                                   const std::uint8_t* user, std::size_t user_size,
                                                   const std::uint8_t* comment,
                                                   std::size_t comment_size) {
    const std::optional<std::string> m = to_cp932(view(machine, machine_size), "machine");
    if (!m) return nullptr;
    const std::optional<std::string> u = to_cp932(view(user, user_size), "user");
    if (!u) return nullptr;
    const std::optional<std::string> c = to_cp932(view(comment, comment_size), "comment");
    if (!c) return nullptr;
    using Field = korumi::ComposedHeaderText::Field;
    const korumi::ComposedHeaderText composed = korumi::compose_header_text({*m, *u, *c});
    if (composed.refused != Field::none) {
        const char* name = composed.refused == Field::machine_code ? "machine"
                           : composed.refused == Field::user_name  ? "user"
                                                                   : "comment";
        return refuse<Bytes>(korumi::comment_end_refusal(name));
    }
    return bytes_of(composed.text);
}

// How the machine code and the user name typed in the page (UTF-8) go into the header, as
// JSON for the page's byte counters: for each, the CP932 bytes typed, the most its field
// holds, whether it is cut (at a whole character, as compose_header_text cuts it for
// korumi_web_header_text) and the text kept, in UTF-8. An empty user name counts 0 and
// keeps "KAPRONE"; a text that cannot go in at all is refused, with the reason.
EMSCRIPTEN_KEEPALIVE Bytes* korumi_web_header_fit(const std::uint8_t* machine,
                                                  std::size_t machine_size,
                                                  const std::uint8_t* user, std::size_t user_size) {
    const std::optional<std::string> m = to_cp932(view(machine, machine_size), "machine");
    if (!m) return nullptr;
    const std::optional<std::string> u = to_cp932(view(user, user_size), "user");
    if (!u) return nullptr;
    using Field = korumi::ComposedHeaderText::Field;
    const korumi::ComposedHeaderText composed = korumi::compose_header_text({*m, *u, ""});
    if (composed.refused != Field::none) {
        const char* name = composed.refused == Field::machine_code ? "machine" : "user";
        return refuse<Bytes>(std::string(name) + ": " + std::string(korumi::comment_end_in_field));
    }
    const auto field = [](std::size_t typed, std::size_t most, bool cut, std::string_view kept) {
        return "{\"bytes\":" + json_number(typed) + ",\"most\":" + json_number(most) +
               ",\"cut\":" + json_flag(cut) +
               ",\"kept\":" + korumi::text::json_string(korumi::text::utf8_from_cp932_lossy(kept)) +
               "}";
    };
    return bytes_of(
        "{\"machine\":" +
        field(m->size(), korumi::machine_code_max, composed.machine_code_cut,
              composed.machine_code) +
        ",\"user\":" +
        field(u->size(), korumi::user_name_max, composed.user_name_cut, composed.user_name) + "}");
}

// A whole text (UTF-8) in CP932.
EMSCRIPTEN_KEEPALIVE Bytes* korumi_web_cp932(const std::uint8_t* utf8, std::size_t size) {
    const std::optional<std::string> bytes = to_cp932(view(utf8, size), "header text");
    return bytes ? bytes_of(*bytes) : nullptr;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* korumi_web_bytes_data(const Bytes* b) {
    return b->bytes.data();
}

EMSCRIPTEN_KEEPALIVE std::size_t korumi_web_bytes_size(const Bytes* b) {
    return b->bytes.size();
}

EMSCRIPTEN_KEEPALIVE void korumi_web_bytes_free(Bytes* b) {
    delete b;
}

}  // extern "C"
