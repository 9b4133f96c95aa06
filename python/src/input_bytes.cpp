#include "input_bytes.hpp"

#include <string>

namespace py = pybind11;

namespace korumi::python {

InputBytes::InputBytes(py::handle object, const char* what) {
    if (PyObject_CheckBuffer(object.ptr()) == 0)
        throw py::type_error(std::string(what) + " must be a bytes-like object, not " +
                             std::string(py::str(object.get_type().attr("__name__"))));
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
}

InputBytes::~InputBytes() {
    PyBuffer_Release(&view_);
}

}  // namespace korumi::python
