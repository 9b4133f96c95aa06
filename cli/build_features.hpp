// What this build of the tool can do beyond the picture layer: colour reduction, when it
// was built with libimagequant (and is then under that library's licence).
#pragma once

#include "colour_reduction.hpp"

namespace korumi::cli {

// None when the build has no colour reduction.
const picture::ColourReducer* build_colour_reducer();

// The licence lines of --version.
const char* build_licence_text();

}  // namespace korumi::cli
