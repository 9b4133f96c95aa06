/*
 * Defines the Python class Picture over a PictureObject. The constructor goes through
 * make_picture, which checks the palette, the depth and the size of the indices, copies them into
 * the picture and converts the three texts to CP932. The properties read that object back, while
 * the buffer and the numpy array expose its pixel bytes in place. Both describe rows that lie
 * exactly width bytes apart, so a picture with a wider stride has to go through pack_rows before
 * Python sees it.
 */
#include "picture_object.hpp"

#include <pybind11/numpy.h>

#include <algorithm>
#include <cstring>

#include "errors.hpp"
#include "header_texts.hpp"
#include "input_bytes.hpp"

namespace py = pybind11;

namespace korumi::python {
namespace {

py::list palette_of(const Picture& p) {
    py::list out;
    for (std::uint32_t i = 0; i < p.colours; ++i)
        out.append(py::make_tuple(p.palette[i][0], p.palette[i][1], p.palette[i][2]));
    return out;
}

// A sequence of 1 to 256 (red, green, blue) levels.
std::uint32_t read_palette(py::handle palette, Picture& p) {
    const py::sequence entries = py::reinterpret_borrow<py::sequence>(palette);
    // The count is checked before anything is written, which keeps the index i below within 0 to
    // 255.
    const std::size_t count = entries.size();
    if (count == 0 || count > 256)
        throw py::value_error("palette must have 1 to 256 entries, not " + std::to_string(count));
    for (std::size_t i = 0; i < count; ++i) {
        const py::object entry = entries[i];
        const auto refused = [i] {
            return py::value_error("palette entry " + std::to_string(i) +
                                   " must be (red, green, blue), levels of 0 to 255");
        };
        // Only a tuple or a list passes as an entry, so a row of a numpy array is refused, as is a
        // string of three characters.
        if (!py::isinstance<py::tuple>(entry) && !py::isinstance<py::list>(entry)) throw refused();
        const py::sequence rgb = entry.cast<py::sequence>();
        if (rgb.size() != 3) throw refused();
        for (std::size_t k = 0; k < 3; ++k) {
            // The type is tested before the cast so that a level such as 1.5 gets the message with
            // the entry's number. A numpy integer is no Python int and is refused too.
            if (!py::isinstance<py::int_>(rgb[k])) throw refused();
            const long level = rgb[k].cast<long>();
            if (level < 0 || level > 255)
                throw py::value_error("palette entry " + std::to_string(i) +
                                      " has a level outside 0 to 255");
            p.palette[i][k] = static_cast<std::uint8_t>(level);
        }
    }
    return static_cast<std::uint32_t>(count);
}

PictureObject make_picture(std::uint32_t width, std::uint32_t height, py::handle indices,
                           py::handle palette, py::object bits, bool two_hundred_lines,
                           py::handle machine, py::handle user, py::handle comment) {
    if (width == 0 || height == 0) throw py::value_error("width and height must be at least 1");
    PictureObject out;
    Picture& p = out.picture;
    p.width = p.stride = width;
    p.height = height;
    // The palette is read first because its count decides the default depth and whether a given
    // depth is possible.
    p.colours = read_palette(palette, p);
    // 16 entries give 4 bits and 17 give 8. The caller may ask for 8 bits with a small palette,
    // but not for 4 with more than 16 entries.
    p.bits = p.colours <= 16 ? 4 : 8;
    if (!bits.is_none()) {
        const int b = bits.cast<int>();
        if (b != 4 && b != 8) throw py::value_error("bits must be 4 or 8");
        if (b == 4 && p.colours > 16)
            throw py::value_error("a palette of " + std::to_string(p.colours) +
                                  " entries needs 8 bits");
        p.bits = static_cast<unsigned>(b);
    }
    p.two_hundred_lines = two_hundred_lines;
    const InputBytes pixels(indices, "indices");
    // The product is taken in 64 bits: 70000 x 70000 is 4900000000, which 32 bits would wrap to
    // 605032704, and a buffer of that wrong size would then pass.
    const std::uint64_t size = std::uint64_t{width} * height;
    if (pixels.size() != size)
        throw py::value_error("indices must hold width x height = " + std::to_string(size) +
                              " bytes, not " + std::to_string(pixels.size()));
    // The picture gets its own copy, so the caller's buffer is not needed once this function
    // returns.
    p.pixels.assign(pixels.data(), pixels.data() + pixels.size());
    out.machine = cp932_argument(machine, "machine");
    out.user = cp932_argument(user, "user");
    out.comment = cp932_argument(comment, "comment");
    return out;
}

}  // namespace

// Removes the padding between rows in place, leaving stride equal to width. It counts on a stride
// that is never smaller than the width.
void pack_rows(Picture& p) {
    if (p.stride == p.width) return;
    // Row 0 is in place already. With width 3 and stride 4, row 1 moves from offset 4 to 3 and row
    // 2 from 8 to 6. Going from the top down, a row lands before the start of the next unread one,
    // so nothing is overwritten too early. Source and target can overlap within a row, hence
    // memmove.
    for (std::uint32_t y = 1; y < p.height; ++y)
        std::memmove(p.pixels.data() + std::size_t{y} * p.width,
                     p.pixels.data() + std::size_t{y} * p.stride, p.width);
    // The shrinking comes after the moves, since the last rows lie beyond the new size until then.
    p.pixels.resize(std::size_t{p.width} * p.height);
    p.stride = p.width;
}

void bind_picture(py::module_& module) {
    py::class_<PictureObject>(module, "Picture", py::buffer_protocol(), R"(
A palette picture: width x height indices into `palette`, one a byte, rows top line first.
The picture's buffer is its indices as rows (height, width), read-only.)")
        .def(py::init(&make_picture), py::arg("width"), py::arg("height"), py::arg("indices"),
             py::arg("palette"), py::kw_only(), py::arg("bits") = py::none(),
             py::arg("two_hundred_lines") = false, py::arg("machine") = "", py::arg("user") = "",
             py::arg("comment") = "")
        .def_property_readonly("width", [](const PictureObject& o) { return o.picture.width; })
        .def_property_readonly("height", [](const PictureObject& o) { return o.picture.height; })
        .def_property_readonly("bits", [](const PictureObject& o) { return o.picture.bits; })
        .def_property_readonly("colours", [](const PictureObject& o) { return o.picture.colours; })
        .def_property_readonly("palette",
                               [](const PictureObject& o) { return palette_of(o.picture); })
        .def_property_readonly(
            "indices", [](py::object self) { return py::memoryview(self).attr("cast")("B"); })
        .def_property_readonly(
            "array",
            [](py::object self) {
                const Picture& p = self.cast<const PictureObject&>().picture;
                // A view of the picture's own bytes, which it keeps alive: no copy.
                py::array_t<std::uint8_t> view(
                    {static_cast<py::ssize_t>(p.height), static_cast<py::ssize_t>(p.width)},
                    {static_cast<py::ssize_t>(p.width), py::ssize_t{1}}, p.pixels.data(), self);
                // An array over foreign memory starts out writable, so the flag is cleared to
                // match the read-only buffer.
                view.attr("setflags")(py::arg("write") = false);
                return view;
            },
            "The indices as a numpy array of (height, width), a view without a copy.")
        .def_property_readonly("machine", [](const PictureObject& o) { return text_of(o.machine); })
        .def_property_readonly("user", [](const PictureObject& o) { return text_of(o.user); })
        .def_property_readonly("comment", [](const PictureObject& o) { return text_of(o.comment); })
        .def_property_readonly("cp932_texts",
                               [](const PictureObject& o) {
                                   // The stored bytes as they are, including those that the str
                                   // properties would show as U+FFFD.
                                   return py::make_tuple(py::bytes(o.machine), py::bytes(o.user),
                                                         py::bytes(o.comment));
                               })
        .def_property_readonly("two_hundred_lines",
                               [](const PictureObject& o) { return o.picture.two_hundred_lines; })
        .def_property_readonly("eight_colours",
                               [](const PictureObject& o) { return o.picture.eight_colours; })
        .def_property_readonly("digital_palette",
                               [](const PictureObject& o) { return o.picture.digital_palette; })
        .def("__repr__",
             [](const PictureObject& o) {
                 const Picture& p = o.picture;
                 return "<korumi.Picture " + std::to_string(p.width) + "x" +
                        std::to_string(p.height) + ", " + std::to_string(p.bits) + " bits, " +
                        std::to_string(p.colours) + " colours>";
             })
        .def_buffer([](PictureObject& o) {
            Picture& p = o.picture;
            // Two dimensions of one-byte items: a step of width to the next row and of 1 to the
            // next pixel. The final true marks the buffer read-only, so Python refuses a request
            // for a writable view.
            return py::buffer_info(p.pixels.data(), 1,
                                   py::format_descriptor<std::uint8_t>::format(), 2,
                                   {py::ssize_t(p.height), py::ssize_t(p.width)},
                                   {py::ssize_t(p.width), py::ssize_t{1}}, true);
        });
}

}  // namespace korumi::python
