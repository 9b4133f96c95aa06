// PNG files written for the tests with libspng, from samples given one a pixel and
// channel (packed here to the file's bit depth).
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

#include "test_support.hpp"

namespace korumi::test {

struct PngContent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colour_type = 3;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::uint8_t bit_depth = 8;
    std::vector<std::uint16_t> samples;  // rows top line first, channels of each pixel in turn
    std::vector<std::array<std::uint8_t, 3>> palette;
    std::vector<std::uint8_t> palette_alpha;  // not empty: a tRNS for the palette
    std::optional<std::uint16_t> grey_key;    // a tRNS for a greyscale file
    struct Phys {
        std::uint32_t across, down;
        std::uint8_t unit;  // 0 unknown, 1 the metre
    };
    std::optional<Phys> phys;
};

Bytes make_png(const PngContent& content);
unsigned png_channels(std::uint8_t colour_type);

// The chunks of a PNG file in order, by type, with their data.
struct PngChunk {
    std::string type;
    Bytes data;
};
std::vector<PngChunk> png_chunks(const Bytes& png);

// PNG files put together chunk by chunk, for what libspng will not write.
// A chunk of such a file; `crc_off`: its CRC does not match.
struct RawChunk {
    std::string type;
    Bytes data;
    bool crc_off = false;
};
Bytes u32s(std::initializer_list<std::uint32_t> values);  // big-endian
// The signature, then the chunks as given, each with its length and CRC.
Bytes png_file_of(const std::vector<RawChunk>& chunks);
RawChunk ihdr_chunk(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                    std::uint8_t type, std::uint8_t interlace = 0);
// The zlib stream (level 9) of `height` rows of `row_bytes` zeros, each after its filter
// byte 0: the IDAT of a picture of one colour, however large, made a row at a time.
Bytes zero_rows_zlib(std::size_t row_bytes, std::uint32_t height);

}  // namespace korumi::test
