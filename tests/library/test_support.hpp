// Helpers for the library tests: scratch directories, files as bytes, and BMP files built
// from pixel rows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace korumi::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Names of the files in the directory.
    std::vector<std::string> entries() const;

private:
    std::filesystem::path path_;
};

Bytes read_file(const std::string& path);
Bytes random_bytes(std::size_t size, unsigned seed);  // the same bytes for the same seed
void write_file(const std::string& path, const Bytes& bytes);
std::string data_file(const std::string& name);  // a file of tests/data

// A picture in the BMP's own terms: rows top line first, each `row_bytes` long
// (packed nibbles at 4 bits, left pixel high).
struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    unsigned bits = 8;
    std::vector<Bytes> rows;             // top line first
    std::vector<std::uint32_t> colours;  // 0x00RRGGBB; size = entries written
    std::uint32_t clr_used = 0;          // biClrUsed as written
    std::uint32_t size_image = 0;        // biSizeImage as written
    std::uint32_t row_step = 0;          // distance between rows in the file; 0: padded row
};

// Builds the BMP file of a picture (bottom row first, rows padded).
Bytes make_bmp(const Picture& picture);
// A picture whose every pixel is produced by f(x, y), at 4 or 8 bits.
template <typename F>
Picture make_picture(std::int32_t width, std::int32_t height, unsigned bits, F f);
Picture picture_from(std::int32_t width, std::int32_t height, unsigned bits,
                     const std::vector<std::uint8_t>& pixels);  // width*height values
std::vector<std::uint32_t> grey_palette(std::size_t entries);
// A picture of random values below `levels`, the same for the same seed.
Picture random_picture(int width, int height, unsigned bits, unsigned seed, int levels);
// The same with three lines of stripes in every nine, so that copies from above and from
// the left occur beside stored units.
Picture striped_random_picture(int width, int height, unsigned bits, unsigned seed, int levels);
// A BMP with the 40-byte header and its rows right after the colour table, rewritten with
// an information header of `info_size` bytes (the fields beyond the first 40 filled with
// bytes that would spoil the palette if they were read as one) and `gap` bytes between
// the colour table and the rows, as bfOffBits then says.
Bytes laid_out(const Bytes& plain, std::uint32_t info_size, std::uint32_t gap);
// The BMP files of tests/data that the encoder takes.
const std::vector<std::string>& convertible_fixtures();
// A BMP file the encoder takes as the MAG file the codec in memory writes of it, its
// levels kept; screen_mode bit 0 as `two_hundred_lines` says.
Bytes mag_of_bmp(const Bytes& bmp, bool two_hundred_lines = false);

template <typename F>
Picture make_picture(std::int32_t width, std::int32_t height, unsigned bits, F f) {
    std::vector<std::uint8_t> pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            pixels.push_back(static_cast<std::uint8_t>(f(x, y)));
    return picture_from(width, height, bits, pixels);
}

}  // namespace korumi::test
