// The extension _korumi of the package korumi: the memory face, the stream decoder and the
// picture layer for Python. The package's __init__.py gives its public names.
#include <pybind11/pybind11.h>

#include "conversions.hpp"
#include "errors.hpp"
#include "picture_object.hpp"
#include "stream_object.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_korumi, m) {
    m.doc() = "MAG pictures in memory: the korumi library for Python";
    korumi::python::register_errors(m);
    korumi::python::bind_picture(m);
    korumi::python::bind_conversions(m);
    korumi::python::bind_stream(m);
    m.attr("version") = KORUMI_PYTHON_VERSION;
    // Linked with libimagequant for colours=, the module is under the GPL-3.0-or-later.
    m.attr("licence") = KORUMI_PYTHON_LICENCE;
#ifdef KORUMI_PYTHON_WITH_REDUCER
    m.attr("colour_reduction") = true;
#else
    m.attr("colour_reduction") = false;
#endif
}
