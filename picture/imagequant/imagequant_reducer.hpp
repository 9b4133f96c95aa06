// Colour reduction through libimagequant (GPL-3.0-or-later): a program that links this
// target is under that licence; the picture layer and everything else stay MIT.
#pragma once

#include "colour_reduction.hpp"

namespace korumi::picture {

const ColourReducer& imagequant_reducer();

}  // namespace korumi::picture
