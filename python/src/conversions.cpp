/*
 * Implements the Python module's conversions between MAG, BMP, PNG and raw image pixels, with
 * PictureObject as the common form in the middle. Each function turns its Python arguments into
 * C++ values, releases the interpreter lock while the library or the picture layer works, and
 * takes the lock back before it raises an error or builds the result. Blocks that run without the
 * lock must therefore touch no Python object. Library failures are raised from a Result, the
 * picture layer's from a reason in words, with a library code where there is one.
 */
#include "conversions.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "display_text.hpp"
#include "errors.hpp"
#include "header_texts.hpp"
#include "input_bytes.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/mag_info.hpp"
#include "korumi/mag_stream.hpp"
#include "korumi/picture.hpp"
#include "picture_input.hpp"
#include "picture_object.hpp"
#include "png_writer.hpp"
#ifdef KORUMI_PYTHON_WITH_REDUCER
#include "imagequant_reducer.hpp"
#endif

namespace py = pybind11;

namespace korumi::python {
namespace {

py::bytes bytes_of(const std::vector<std::uint8_t>& v) {
    // The bytes object takes a copy, so the vector may go out of scope right after.
    return py::bytes(reinterpret_cast<const char*>(v.data()), v.size());
}

// The texts of a header as a picture keeps them.
void take_texts(const MagInfo& info, PictureObject& out) {
    // The texts stay in the header's own bytes, unconverted, so that encode() can pass them to
    // compose_header as they are; mag_facts() turns the same texts into Python strings with
    // text_of.
    out.machine = std::string(text::trim_blanks(info.machine_code));
    out.user = std::string(text::trim_blanks(info.user_name));
    out.comment = std::string(text::trim_blanks(info.comment));
}

PictureObject decode(py::handle data) {
    // Declared outside the unlocked block so that it is made and released with the interpreter
    // lock held, while the pointer it gives stays valid for the decoder. The other functions that
    // take data do the same.
    const InputBytes bytes(data, "data");
    PictureObject out;
    MagInfo info;
    Result r;
    {
        py::gil_scoped_release unlocked;
        r = decode_mag(InputSource::memory(bytes.data(), bytes.size()), out.picture, &info);
    }
    // Raising waits until the block has ended, because a Python exception may only be made with
    // the lock held.
    if (!r) throw_result(r);
    pack_rows(out.picture);
    take_texts(info, out);
    return out;
}

std::string text_or(py::handle given, const std::string& own, const char* name) {
    // Only None falls back to the picture's own text. An empty text is a given one and goes
    // through cp932_argument like any other.
    return given.is_none() ? own : cp932_argument(given, name);
}

py::bytes encode(const PictureObject& picture, py::handle machine, py::handle user,
                 py::handle comment, bool exact_levels, py::handle two_hundred_lines) {
    // The texts are composed before the lock is released, as cp932_argument reads Python objects.
    const std::string header = compose_header(text_or(machine, picture.machine, "machine"),
                                              text_or(user, picture.user, "user"),
                                              text_or(comment, picture.comment, "comment"));
    PictureEncodeOptions options;
    options.exact_levels = exact_levels;
    // Filled only when the caller asks for the other line mode, so the usual call copies no pixels
    // and the caller's picture is never altered.
    std::optional<Picture> changed;
    if (!two_hundred_lines.is_none() &&
        two_hundred_lines.cast<bool>() != picture.picture.two_hundred_lines) {
        changed = picture.picture;
        // The two values are known to differ here, so flipping gives the one asked for: True given
        // for a picture that has false makes the copy true.
        changed->two_hundred_lines = !changed->two_hundred_lines;
    }
    // Refers either to the local copy or to the caller's picture; both outlive the encoding.
    const Picture& p = changed ? *changed : picture.picture;
    std::vector<std::uint8_t> mag;
    OutputSink sink = OutputSink::memory(mag);
    Result r;
    {
        py::gil_scoped_release unlocked;
        r = encode_mag(p, header, sink, options);
    }
    if (!r) throw_result(r);
    return bytes_of(mag);
}

// The picture the layer made, or its refusal raised (with the library's code where the
// library refused).
PictureObject picture_object_of(picture::PictureInput& input) {
    // input.picture is used right after this block, so throw_reason must not return. The call with
    // a code comes first, since the second would lose it.
    if (input.kind != picture::PictureInput::Kind::picture) {
        if (input.library_error != Error::none) throw_reason(input.error, input.library_error);
        throw_reason(input.error);
    }
    PictureObject out;
    // Only the picture is moved out; the warnings stay in `input`, and picture_of_image reads them
    // afterwards.
    out.picture = std::move(input.picture);
    pack_rows(out.picture);
    return out;
}

PictureObject bmp_to_picture(py::handle data) {
    const InputBytes bytes(data, "data");
    picture::InputOptions options;
    // read_bmp has no argument that reduces colours, so there is no remedy to name in the message.
    options.more_colours_remedy = "";
    picture::PictureInput input;
    {
        py::gil_scoped_release unlocked;
        // As the tool reads a BMP: a header the library's encoder takes goes through the
        // library's reader (whose failures have codes), every other kind through the
        // picture layer's reader of today's BMP variants.
        const InputSource source = InputSource::memory(bytes.data(), bytes.size());
        BmpInfo info;
        const Result header = read_bmp_info(source, info);
        // An unreadable header also comes this way: `r` then takes the header's own error and
        // read_bmp is not called. Only a header that was read but is not convertible goes to the
        // other reader.
        if (!header || info.convertible) {
            const Result r = header ? read_bmp(source, input.picture) : header;
            input.kind =
                r ? picture::PictureInput::Kind::picture : picture::PictureInput::Kind::failed;
            // Message and code are copied on success too, which does no harm because
            // picture_object_of looks at `kind` first.
            input.error = r.message();
            input.library_error = r.error();
        } else {
            input = picture::picture_of_bmp(bytes.data(), bytes.size(), options);
            // A kind that neither reader takes: the code of the library's refusal, the
            // reason of the variants' reader.
            if (input.library_error == Error::none) input.library_error = info.convertible.error();
        }
    }
    return picture_object_of(input);
}

py::bytes picture_to_bmp(const PictureObject& picture) {
    std::vector<std::uint8_t> bmp;
    OutputSink sink = OutputSink::memory(bmp);
    Result r;
    {
        py::gil_scoped_release unlocked;
        r = write_bmp(picture.picture, sink);
    }
    if (!r) throw_result(r);
    return bytes_of(bmp);
}

py::bytes picture_to_png(const PictureObject& picture, bool double_lines) {
    std::vector<std::uint8_t> png;
    std::string e;
    {
        py::gil_scoped_release unlocked;
        picture::PngWriteOptions options;
        options.double_lines = double_lines;
        e = picture::write_png(picture.picture, options, png);
    }
    // write_png reports its failures in words alone, so the exception is raised without a library
    // code.
    if (!e.empty()) throw_reason(e);
    return bytes_of(png);
}

// Takes the facts a stream delivers once the header and the palette are in, then stops
// it: info() reads no picture data.
class FactsOnly : public MagStreamReceiver {
public:
    Result prepared(const Picture& facts) override {
        // A copy is kept for use after the stream is gone. It stays empty when the stream never
        // gets as far as the palette.
        facts_ = facts;
        return Error::none;
    }
    // The error is deliberate: it ends feed() at the first line of picture data, and mag_facts()
    // drops that result, so it never reaches Python.
    Result line(std::uint32_t, const std::uint8_t*) override { return Error::invalid_argument; }
    const std::optional<Picture>& facts() const { return facts_; }

private:
    std::optional<Picture> facts_;
};

py::dict mag_facts(py::handle data) {
    const InputBytes bytes(data, "data");
    MagInfo info;
    Result r;
    FactsOnly receiver;
    {
        py::gil_scoped_release unlocked;
        r = read_mag_info(InputSource::memory(bytes.data(), bytes.size()), info);
        // A header that can be read but not decoded is no failure of info(): the dict is still
        // returned, with "code" and "reason" saying why. Only a failed read_mag_info raises.
        if (r && info.decodable) {
            MagStream stream(receiver);
            (void)stream.feed(bytes.data(), bytes.size());
        }
    }
    if (!r) throw_result(r);
    const MagHeader& h = info.header;
    py::dict out;
    out["width"] = h.width();
    out["height"] = h.height();
    out["bits"] = h.colours_256() ? 8 : 4;
    out["machine"] = text_of(text::trim_blanks(info.machine_code));
    out["user"] = text_of(text::trim_blanks(info.user_name));
    out["comment"] = text_of(text::trim_blanks(info.comment));
    out["comment_size"] = info.comment_size;
    out["two_hundred_lines"] = h.two_hundred_lines();
    out["eight_colours"] = h.eight_colours();
    out["digital_palette"] = h.digital_palette();
    out["header_pos"] = info.header_pos;
    out["file_size"] = info.file_size;
    out["bmp_size"] = info.bmp_size;
    out["decodable"] = info.decodable.ok();
    // Both arms are wrapped in py::object because the conditional needs one common type for None
    // and the number.
    out["code"] = info.decodable.ok()
                      ? py::object(py::none())
                      : py::object(py::int_(static_cast<int>(info.decodable.error())));
    out["reason"] = info.decodable.ok() ? py::object(py::none())
                                        : py::object(py::str(info.decodable.message()));
    // Without facts the "palette" key is left out altogether, not set to None, so callers must
    // test for it.
    if (const std::optional<Picture>& facts = receiver.facts()) {
        py::list palette;
        for (std::uint32_t i = 0; i < facts->colours; ++i)
            palette.append(
                py::make_tuple(facts->palette[i][0], facts->palette[i][1], facts->palette[i][2]));
        out["palette"] = palette;
    }
    return out;
}

// What the picture layer reads an image's pixels as, given as a PNG decoder would give
// them: "P" (8-bit indices, an RGB palette, the PNG's transparency of entries), "L"
// (8-bit grey), "1" (0 or not), "RGB", "RGBA".
picture::PngPixels pixels_of(const std::string& mode, std::uint32_t width, std::uint32_t height,
                             const InputBytes& data, py::handle palette, py::handle transparency) {
    picture::PngPixels decoded;
    picture::PngChunks& c = decoded.chunks;
    c.width = width;
    c.height = height;
    c.bit_depth = 8;
    // Widened before multiplying: 70,000 x 70,000 is 4,900,000,000, more than 32 bits can hold.
    const std::size_t pixels = std::size_t{width} * height;
    // An unknown mode counts as one byte a pixel here; it is refused in the last branch, unless
    // the size check refuses it first.
    const std::size_t per_pixel = mode == "RGB" ? 3 : mode == "RGBA" ? 4 : 1;
    // The copies below read through a bare pointer and rely on this exact size: an RGB image of 2
    // x 2 must come with 12 bytes.
    if (data.size() != pixels * per_pixel)
        throw py::value_error("the pixels of a " + mode + " image of " + std::to_string(width) +
                              " x " + std::to_string(height) + " must be " +
                              std::to_string(pixels * per_pixel) + " bytes");
    const std::uint8_t* in = data.data();
    if (mode == "P") {
        c.colour_type = picture::png_palette;
        const InputBytes levels(palette, "palette");
        if (levels.size() % 3 != 0) throw py::value_error("palette must hold 3 bytes an entry");
        for (std::size_t i = 0; i + 2 < levels.size(); i += 3)
            c.plte.push_back({levels.data()[i], levels.data()[i + 1], levels.data()[i + 2]});
        if (!transparency.is_none()) {
            c.has_trns = true;
            // A number names the one transparent entry; anything else is taken as bytes, one alpha
            // value for each entry from 0 on.
            if (py::isinstance<py::int_>(transparency)) {
                const int entry = transparency.cast<int>();
                if (entry < 0 || entry > 255)
                    throw py::value_error("transparency must be an entry of 0 to 255");
                // Builds the alpha list a PNG would hold: entry 5 gives six values, five of 255
                // and a last 0. Entries past the end of such a list are opaque by the PNG rules.
                c.trns.assign(static_cast<std::size_t>(entry) + 1, 255);
                c.trns.back() = 0;
            } else {
                const InputBytes alpha(transparency, "transparency");
                c.trns.assign(alpha.data(), alpha.data() + alpha.size());
            }
        }
        decoded.indices.assign(in, in + pixels);
    } else if (mode == "L" || mode == "1") {
        c.colour_type = picture::png_grey;
        decoded.indices.assign(in, in + pixels);
        if (mode == "1") {
            c.bit_depth = 1;
            // At a depth of 1 the only grey values are 0 and 1, so a white pixel given as 255
            // becomes 1.
            for (std::uint8_t& v : decoded.indices) v = v ? 1 : 0;
        }
    } else if (mode == "RGB" || mode == "RGBA") {
        c.colour_type = mode == "RGB" ? picture::png_rgb : picture::png_rgba;
        if (mode == "RGBA") {
            decoded.rgba.assign(in, in + 4 * pixels);
        } else {
            // The picture layer gets RGB as four bytes a pixel as well, with full alpha filled in:
            // 10, 20, 30 becomes 10, 20, 30, 255.
            decoded.rgba.resize(4 * pixels);
            for (std::size_t i = 0; i < pixels; ++i) {
                std::copy_n(in + 3 * i, 3,
                            decoded.rgba.begin() + static_cast<std::ptrdiff_t>(4 * i));
                decoded.rgba[4 * i + 3] = 255;
            }
        }
    } else {
        throw py::value_error("the picture layer takes images of mode P, L, 1, RGB or RGBA, not " +
                              mode);
    }
    return decoded;
}

// The pixels' shape as an image's info gives it: "aspect" (pixels a unit across and
// down, the unit unknown) or "dpi" (dots per inch, stored in dots per metre).
void take_shape(py::handle aspect, py::handle dpi, picture::PngChunks& c) {
    // "aspect" wins when both are given, and with neither the chunks are left as they are.
    if (!aspect.is_none()) {
        const py::sequence a = aspect.cast<py::sequence>();
        if (a.size() != 2) throw py::value_error("aspect must be (across, down)");
        c.has_phys = true;
        c.phys_x = a[0].cast<std::uint32_t>();
        c.phys_y = a[1].cast<std::uint32_t>();
        c.phys_unit = picture::png_unit_unknown;
    } else if (!dpi.is_none()) {
        const py::sequence d = dpi.cast<py::sequence>();
        if (d.size() != 2) throw py::value_error("dpi must be (across, down)");
        const auto per_metre = [](double inch) {
            // An inch is 0.0254 m, so 72 dots per inch are 2,834.6 per metre, rounded to 2,835.
            const double metre = std::round(inch / 0.0254);
            // Zero, negative, NaN and too large values all become 0, since converting a double
            // outside the range of the integer type is undefined.
            return metre > 0 && metre < 4294967295.0 ? static_cast<std::uint32_t>(metre) : 0u;
        };
        c.has_phys = true;
        c.phys_x = per_metre(d[0].cast<double>());
        c.phys_y = per_metre(d[1].cast<double>());
        c.phys_unit = picture::png_unit_metre;
    }
}

std::optional<picture::Rgb> background_of(py::handle background) {
    if (background.is_none()) return std::nullopt;
    // Tested before the sequence below, because a Python string is a sequence too and would be
    // taken apart into characters.
    if (py::isinstance<py::str>(background)) {
        const std::string text = background.cast<std::string>();
        if (std::optional<picture::Rgb> rgb = picture::parse_colour(text)) return rgb;
        throw py::value_error("background: \"" + text + "\" is no colour (#rrggbb, or one of " +
                              std::string(picture::background_names) + ")");
    }
    const py::sequence levels = background.cast<py::sequence>();
    if (levels.size() != 3) throw py::value_error("background must be (red, green, blue)");
    picture::Rgb rgb{};
    for (std::size_t k = 0; k < 3; ++k) {
        // Read as an int and checked before narrowing; otherwise 256 would silently become 0.
        const int level = levels[k].cast<int>();
        if (level < 0 || level > 255)
            throw py::value_error("background has a level outside 0 to 255");
        rgb[k] = static_cast<std::uint8_t>(level);
    }
    return rgb;
}

py::tuple picture_of_image(const std::string& mode, std::uint32_t width, std::uint32_t height,
                           py::handle data, py::handle palette, py::handle transparency,
                           py::handle aspect, py::handle dpi, unsigned colours, bool dither,
                           py::handle background) {
    // The size check in pixels_of would not catch this, since empty data fits an image without
    // pixels.
    if (width == 0 || height == 0) throw py::value_error("width and height must be at least 1");
    // 0 is the default and means that no number of colours was asked for, so it passes.
    if (colours != 0 && colours != 16 && colours != 256)
        throw py::value_error("colours must be 16 or 256");
    picture::InputOptions options;
    options.colours = colours;
    options.dither = dither;
    options.background = background_of(background);
    options.more_colours_remedy = " (colours=16 or colours=256 reduces them)";
#ifdef KORUMI_PYTHON_WITH_REDUCER
    // Only a build with the reducer sets this pointer; otherwise it keeps the default of
    // InputOptions.
    options.reducer = &picture::imagequant_reducer();
#endif
    const InputBytes bytes(data, "data");
    // pixels_of and take_shape read Python objects, so both run before the lock is released. What
    // they return holds copies, which can be moved into the unlocked call.
    picture::PngPixels decoded = pixels_of(mode, width, height, bytes, palette, transparency);
    take_shape(aspect, dpi, decoded.chunks);
    picture::PictureInput input;
    {
        py::gil_scoped_release unlocked;
        input = picture::picture_from_png_pixels(std::move(decoded), options);
    }
    // Raises when the input was refused, so warnings are handed over only together with a picture.
    PictureObject out = picture_object_of(input);
    py::list warnings;
    // pybind11 makes a Python str of each warning and expects UTF-8 for it.
    for (const std::string& w : input.warnings) warnings.append(w);
    return py::make_tuple(std::move(out), warnings);
}

}  // namespace

// Most arguments arrive as plain handles, which accept any object, so pybind11 does not check
// their types; the functions above do that when they read them. The defaults here must agree with
// what those functions take as "not given": None for handles and 0 for colours.
void bind_conversions(py::module_& m) {
    m.def("decode_mag", &decode, py::arg("data"), py::pos_only(),
          "MAG bytes to a Picture with the file's header texts.");
    m.def("encode_mag", &encode, py::arg("picture"), py::pos_only(), py::kw_only(),
          py::arg("machine") = py::none(), py::arg("user") = py::none(),
          py::arg("comment") = py::none(), py::arg("exact_levels") = false,
          py::arg("two_hundred_lines") = py::none(),
          "A Picture to MAG bytes. A text left None is the picture's own.");
    m.def("read_bmp", &bmp_to_picture, py::arg("data"), py::pos_only(),
          "BMP bytes of any kind the tool reads to a Picture.");
    m.def("write_bmp", &picture_to_bmp, py::arg("picture"), py::pos_only(),
          "A Picture to the BMP file the decoder writes.");
    m.def("write_png", &picture_to_png, py::arg("picture"), py::pos_only(), py::kw_only(),
          py::arg("double_lines") = false, "A Picture to the PNG file korumi topng writes.");
    m.def("info", &mag_facts, py::arg("data"), py::pos_only(),
          "What the header of MAG bytes says, without decoding the picture.");
    // Width and height are unsigned in the C++ signature, so pybind11 rejects a negative number
    // with a TypeError before picture_of_image runs.
    m.def("picture_of_image", &picture_of_image, py::arg("mode"), py::arg("width"),
          py::arg("height"), py::arg("data"), py::kw_only(), py::arg("palette") = py::none(),
          py::arg("transparency") = py::none(), py::arg("aspect") = py::none(),
          py::arg("dpi") = py::none(), py::arg("colours") = 0, py::arg("dither") = false,
          py::arg("background") = py::none(),
          "An image's pixels to a Picture by the picture layer's rules, with its warnings.");
}

}  // namespace korumi::python
