// What this build of the tool can do beyond the picture layer: colour reduction, when it
// was built with libimagequant (and is then under that library's licence); and which of
// the layer's optional parts it has.
#pragma once

#include <string>

#include "colour_reduction.hpp"

namespace korumi::cli {

// None when the build has no colour reduction.
const picture::ColourReducer* build_colour_reducer();

// The lines of --version that name what the build reads and writes PNG files with and
// reduces colours with, or that it has none.
std::string build_features_text();

// The licence lines of --version.
std::string build_licence_text();

}  // namespace korumi::cli
