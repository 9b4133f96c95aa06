// Pixels of 4 bits: one index a byte (as pictures in memory hold them) to two a byte (as
// BMP rows and MAG lines hold them, the left pixel in the high nibble), and back.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korumi {

// `pixels` indices (their low four bits) into (pixels + 1) / 2 bytes; an odd count leaves
// the last byte's low nibble 0.
void pack_nibbles(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out);
// (pixels + 1) / 2 bytes into `pixels` indices.
void unpack_nibbles(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out);

// The same, a byte at a time: the path of processors without vector instructions, and
// the reference the vector path is tested against.
void pack_nibbles_scalar(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out);
void unpack_nibbles_scalar(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out);

}  // namespace korumi
