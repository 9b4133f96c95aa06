/*
 * Builds the inputs of the library tests in memory and moves files between disk and byte vectors.
 * Pixel values become a Picture in picture_from, which packs them into rows and adds a grey
 * palette; make_bmp lays that Picture out as a BMP file, and laid_out and mag_of_bmp turn BMP
 * bytes into another header layout or into a MAG file. Failed file access and failed conversions
 * are thrown, so a test stops in its setup instead of comparing empty data. Random content depends
 * on the seed and the arguments alone.
 */
#include "test_support.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "korumi/picture.hpp"

namespace korumi::test {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korumi-test.XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer, and the directory's
    // name is known only after the call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    // The overload with an error code keeps a failed removal from throwing out of the destructor,
    // which would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchDir::entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename());
    return names;
}

Bytes random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    // Takes the low byte of each draw. The sequence of mt19937 is fixed by the C++ standard, so a
    // seed gives the same bytes with every library.
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // The empty braces are the end iterator. An empty file gives an empty vector; only a file that
    // does not open throws.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string data_file(const std::string& name) {
    return std::string(KORUMI_TEST_DATA) + "/" + name;
}

static void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
static void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

Bytes make_bmp(const Picture& p) {
    // Two pixels share a byte at 4 bits, so an odd width rounds up: 61 pixels take 31 bytes,
    // padded to 32.
    const std::size_t row_bytes = p.bits == 8 ? p.width : (p.width + 1) / 2;
    const std::size_t padded = (row_bytes + 3) / 4 * 4;
    // A row_step of its own must be at least row_bytes, or the top line, stored last, would be
    // copied past the end of the buffer.
    const std::size_t step = p.row_step ? p.row_step : padded;
    const std::size_t table = 4 * p.colours.size();
    Bytes b(54 + table + step * p.height, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, static_cast<std::uint32_t>(54 + table));
    put32(b, 14, 40);
    put32(b, 18, static_cast<std::uint32_t>(p.width));
    put32(b, 22, static_cast<std::uint32_t>(p.height));
    put16(b, 26, 1);
    put16(b, 28, p.bits);
    put32(b, 34, p.size_image);
    put32(b, 46, p.clr_used);
    for (std::size_t n = 0; n < p.colours.size(); ++n) put32(b, 54 + 4 * n, p.colours[n]);
    for (std::int32_t y = 0; y < p.height; ++y) {
        const Bytes& row = p.rows[y];
        const std::size_t at = 54 + table + step * (p.height - 1 - y);
        std::copy(row.begin(), row.begin() + std::min(row.size(), row_bytes), b.begin() + at);
    }
    return b;
}

Picture picture_from(std::int32_t width, std::int32_t height, unsigned bits,
                     const std::vector<std::uint8_t>& pixels) {
    Picture p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.colours = grey_palette(bits == 8 ? 256 : 16);
    const std::size_t row_bytes = bits == 8 ? width : (width + 1) / 2;
    for (std::int32_t y = 0; y < height; ++y) {
        Bytes row(row_bytes, 0);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t v = pixels[static_cast<std::size_t>(y) * width + x];
            // At 4 bits an even x fills the high nibble and an odd x the low one: 0xA then 0x3
            // give 0xA3. The mask keeps a larger value from spilling into its neighbour.
            if (bits == 8)
                row[x] = v;
            else
                row[x / 2] |= static_cast<std::uint8_t>((v & 0x0F) << (x % 2 == 0 ? 4 : 0));
        }
        p.rows.push_back(std::move(row));
    }
    return p;
}

std::vector<std::uint32_t> grey_palette(std::size_t entries) {
    std::vector<std::uint32_t> colours;
    for (std::size_t n = 0; n < entries; ++n) {
        // Spreads the levels from 0 to 255: 16 entries go in steps of 17, 256 entries in steps of
        // 1. At least two entries are needed, since one would divide by zero.
        const std::uint32_t level = static_cast<std::uint32_t>(n * 255 / (entries - 1));
        colours.push_back(level << 16 | level << 8 | level);
    }
    return colours;
}

Picture random_picture(int width, int height, unsigned bits, unsigned seed, int levels) {
    std::mt19937 rng(seed);
    return make_picture(width, height, bits, [&](int, int) {
        return static_cast<int>(rng() % static_cast<unsigned>(levels));
    });
}

Picture striped_random_picture(int width, int height, unsigned bits, unsigned seed, int levels) {
    std::mt19937 rng(seed);
    return make_picture(width, height, bits, [&](int x, int y) {
        return (y % 9 < 3) ? (x / 3) % levels
                           : static_cast<int>(rng() % static_cast<unsigned>(levels));
    });
}

const std::vector<std::string>& convertible_fixtures() {
    static const std::vector<std::string> names = {
        "logo_160x120_4bit.bmp",      "logo_640x480_4bit.bmp",
        "wizard_61x77_4bit.bmp",      "rose_70x46_8bit.bmp",
        "rose_70x46_8bit_pillow.bmp", "wizard_61x77_8bit_16colours_pillow.bmp",
        "gradient_181x181_8bit.bmp",  "plasma_640x400_8bit.bmp"};
    return names;
}

Bytes mag_of_bmp(const Bytes& bmp, bool two_hundred_lines) {
    // The qualified name is needed because the Picture of the test namespace hides the library's.
    korumi::Picture p;
    if (!read_bmp(InputSource::memory(bmp.data(), bmp.size()), p))
        throw std::invalid_argument("mag_of_bmp: not a BMP the encoder takes");
    p.two_hundred_lines = two_hundred_lines;
    Bytes mag;
    OutputSink sink = OutputSink::memory(mag);
    if (!encode_mag(p, build_header_text({"PC98", "TEST", "from a BMP"}), sink, {true}))
        throw std::invalid_argument("mag_of_bmp: the picture does not encode");
    return mag;
}

Bytes laid_out(const Bytes& plain, std::uint32_t info_size, std::uint32_t gap) {
    const auto get32 = [&](std::size_t at) {
        return plain[at] | plain[at + 1] << 8 | plain[at + 2] << 16 |
               static_cast<std::uint32_t>(plain[at + 3]) << 24;
    };
    const std::uint32_t rows = get32(10);
    // The new file is the 54 header bytes, the filler, the colour table, the gap and the rows.
    // info_size must be at least 40, because the unsigned subtraction would wrap below that.
    Bytes b(plain.begin(), plain.begin() + 54);
    b.insert(b.end(), info_size - 40, 0x5A);
    b.insert(b.end(), plain.begin() + 54, plain.begin() + rows);
    b.insert(b.end(), gap, 0xA5);
    b.insert(b.end(), plain.begin() + rows, plain.end());
    // The copied header still holds the old values, so they are replaced once the length is final.
    // With 256 colours the rows start at 1078; a 124-byte header and a gap of 1000 move them to
    // 1078 + 84 + 1000 = 2162.
    put32(b, 2, static_cast<std::uint32_t>(b.size()));
    put32(b, 10, rows + (info_size - 40) + gap);
    put32(b, 14, info_size);
    return b;
}

}  // namespace korumi::test
