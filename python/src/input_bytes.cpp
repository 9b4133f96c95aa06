/*
 * Takes a buffer view in the constructor and either keeps it until destruction or swaps it for a
 * copy, so data_ stays readable throughout.
 */
#include "input_bytes.hpp"

#include <string>

namespace py = pybind11;

namespace korumi::python {

InputBytes::InputBytes(py::handle object, const char* what) {
    if (PyObject_CheckBuffer(object.ptr()) == 0)
        throw py::type_error(std::string(what) + " must be a bytes-like object, not " +
                             std::string(py::str(object.get_type().attr("__name__"))));
    // PyBUF_SIMPLE asks for one contiguous run of bytes; an exporter that cannot give it sets the
    // error thrown here.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
    const auto* bytes = static_cast<const std::uint8_t*>(view_.buf);
    size_ = static_cast<std::size_t>(view_.len);
    if (view_.readonly) {
        held_ = true;
        data_ = bytes;
        return;
    }
    copy_.assign(bytes, bytes + size_);
    PyBuffer_Release(&view_);
    data_ = copy_.data();
}

InputBytes::~InputBytes() {
    // For a copied buffer held_ is false, its view being released already.
    if (held_) PyBuffer_Release(&view_);
}

}  // namespace korumi::python
