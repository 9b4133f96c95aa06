// korumi.MagStream: MAG bytes decoded as they arrive, through the library's stream decoder.
#pragma once

#include <pybind11/pybind11.h>

namespace korumi::python {

void bind_stream(pybind11::module_& module);

}  // namespace korumi::python
