// index_scan: the highest palette index of a row held one index a byte, and from it
// whether every pixel of a picture names an entry of its palette. The scan takes 16 bytes
// at a time where the processor has vector instructions and a word of 8 elsewhere; a
// pixel's position is looked for only in a row that holds one out of range.
#pragma once

#include <cstddef>
#include <cstdint>

#include "korumi/error.hpp"
#include "korumi/picture.hpp"

namespace korumi {

// The highest of `count` indices (0 of none).
std::uint8_t highest_index(const std::uint8_t* row, std::size_t count);
// The same a word at a time: the path of processors without vector instructions, and the
// reference the vector path is tested against.
std::uint8_t highest_index_words(const std::uint8_t* row, std::size_t count);

// Success when every pixel's index is below the picture's colours; otherwise
// index_not_in_palette, said of the first pixel that is not, top line first and left to
// right ("index 200 at x 1, y 0 is not in the 16-colour palette").
Result check_indices(const Picture& picture);

}  // namespace korumi
