// korumi.Picture: a palette picture as the memory face holds it (one index a byte, rows
// top line first, no padding between rows) with the header texts of its file. Read-only:
// a conversion reads it without the GIL, so nothing may change it meanwhile.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "korumi/picture.hpp"

namespace korumi::python {

struct PictureObject {
    Picture picture;  // stride == width
    // In CP932, as the file stores them, without the blanks that pad the fields.
    std::string machine;
    std::string user;
    std::string comment;
};

// Rows `stride` apart made rows `width` apart, as every Picture of the module is held.
void pack_rows(Picture& picture);

void bind_picture(pybind11::module_& module);

}  // namespace korumi::python
