// The conversions of the module: MAG and BMP bytes to pictures and back, a MAG file's
// facts, PNG bytes of a picture, and the picture layer's indexing of an image's pixels.
// Each releases the GIL while it converts.
#pragma once

#include <pybind11/pybind11.h>

namespace korumi::python {

void bind_conversions(pybind11::module_& module);

}  // namespace korumi::python
