// A 16- or 256-colour picture and its palette built from the input bytes, encoded to MAG
// (with the intermediate data in blocks and in temporary files) and decoded again. Both
// MAG files must be equal, the decoded BMP must hold every pixel and palette entry (with
// the level fill), and every file and block must be released.
//
// Input: byte 0 bit 0 the depth (0: 4 bits, 1: 8 bits), bits 1-7 the height (1 to 24);
// byte 1 the width (1 to 96 pixels at 8 bits, 1 to 192 at 4 bits: capped so that a run
// stays fast); byte 2 the declared colour count (0: the full table); then the colour table
// and the pixels, the input read again from its start when it runs out.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fault_platform.hpp"
#include "fuzz_support.hpp"
#include "korumi/byte_order.hpp"
#include "korumi/convert.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/storage_thresholds.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;
using korumi::fuzz::fail;

struct Picture {
    unsigned bits = 4;
    std::uint32_t width = 1, height = 1, colours = 16;
    korumi::LineGeometry geometry;
    Bytes table;  // 4 bytes per entry: blue, green, red, reserved
    Bytes rows;   // row_bytes per row, top line first; a padding pixel at 4 bits is 0
};

class Source {
public:
    Source(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t next() { return size_ == 0 ? 0 : data_[at_++ % size_]; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

Picture picture_from(const std::uint8_t* data, std::size_t size) {
    Source in(data, size);
    Picture p;
    const std::uint8_t shape = in.next();
    p.bits = shape & 1 ? 8 : 4;
    p.height = (shape >> 1) % 24 + 1;
    p.width = in.next() % (p.bits == 8 ? 96 : 192) + 1;
    const std::uint32_t full = p.bits == 8 ? 256 : 16;
    const std::uint8_t declared = in.next();
    p.colours = declared == 0 ? full : std::min<std::uint32_t>(declared, full);
    p.geometry = korumi::LineGeometry::from_width(p.width, p.bits);
    p.table.resize(4 * std::size_t{p.colours});
    for (auto& b : p.table) b = in.next();
    p.rows.resize(std::size_t{p.geometry.row_bytes} * p.height);
    for (auto& b : p.rows) b = in.next();
    if (p.bits == 4 && p.width % 2 == 1) {
        for (std::uint32_t y = 0; y < p.height; ++y)
            p.rows[(y + 1) * std::size_t{p.geometry.row_bytes} - 1] &= 0xF0;
    }
    return p;
}

Bytes bmp_of(const Picture& p) {
    const std::uint32_t stride = p.geometry.stride;
    const std::uint32_t off_bits = 54 + 4 * p.colours;
    Bytes bmp(off_bits + std::size_t{stride} * p.height, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    korumi::put_u32(&bmp[2], static_cast<std::uint32_t>(bmp.size()));
    korumi::put_u32(&bmp[10], off_bits);
    korumi::put_u32(&bmp[14], 40);
    korumi::put_u32(&bmp[18], p.width);
    korumi::put_u32(&bmp[22], p.height);
    korumi::put_u16(&bmp[26], 1);
    korumi::put_u16(&bmp[28], static_cast<std::uint16_t>(p.bits));
    korumi::put_u32(&bmp[46], p.colours == (p.bits == 8 ? 256u : 16u) ? 0 : p.colours);
    std::copy(p.table.begin(), p.table.end(), bmp.begin() + 54);
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const auto row = p.rows.begin() + std::size_t{y} * p.geometry.row_bytes;
        std::copy(row, row + p.geometry.row_bytes,
                  bmp.begin() + off_bits + std::size_t{stride} * (p.height - 1 - y));
    }
    return bmp;
}

void encode(const std::string& bmp, const std::string& mag, const std::string& temp,
            korumi::StorageThresholds thresholds) {
    korumi::FaultPlatform platform;
    static const std::string header_text = korumi::build_header_text({"FUZZ", "ROUND", "trip"});
    const korumi::Result r =
        korumi::encode_mag({bmp, mag, header_text, temp}, {&platform}, thresholds);
    if (!r) {
        std::fprintf(stderr, "encoder: %s\n", r.text());
        fail("a valid picture encodes");
    }
    if (platform.open_files() != 0 || platform.live_blocks() != 0) fail("encoder released all");
    if (!std::filesystem::is_empty(temp)) fail("temporary files removed");
}

// Every byte of the decoded BMP: header fields, the colour table (16 or 256 entries, the
// declared ones with their level fill, the rest 0) and every row with its padding.
void check_decoded(const Picture& p, const Bytes& bmp) {
    const std::uint32_t full = p.bits == 8 ? 256 : 16;
    const std::uint32_t stride = p.geometry.stride;
    const std::uint32_t off_bits = 54 + 4 * full;
    if (bmp.size() != off_bits + std::size_t{stride} * p.height) fail("BMP size");
    if (bmp[0] != 'B' || bmp[1] != 'M') fail("signature");
    if (korumi::get_u32(&bmp[2]) != bmp.size()) fail("bfSize");
    if (korumi::get_u32(&bmp[10]) != off_bits) fail("bfOffBits");
    if (korumi::get_u32(&bmp[18]) != p.width || korumi::get_u32(&bmp[22]) != p.height)
        fail("width and height");
    if (korumi::get_u16(&bmp[28]) != p.bits) fail("depth");
    for (std::uint32_t n = 0; n < full; ++n) {
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t want =
                n < p.colours && c < 3 ? korumi::level_fill(p.table[4 * n + c]) : 0;
            if (bmp[54 + 4 * n + c] != want) fail("colour table entry");
        }
    }
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const std::uint8_t* row = &bmp[off_bits + std::size_t{stride} * (p.height - 1 - y)];
        const std::uint8_t* want = &p.rows[std::size_t{y} * p.geometry.row_bytes];
        if (std::memcmp(row, want, p.geometry.row_bytes) != 0) fail("every pixel comes back");
        for (std::uint32_t i = p.geometry.row_bytes; i < stride; ++i)
            if (row[i] != 0) fail("row padding 0");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static korumi::fuzz::ScratchDir dir;
    static const std::string bmp = dir.file("in.bmp");
    static const std::string mag_blocks = dir.file("blocks.mag");
    static const std::string mag_files = dir.file("files.mag");
    static const std::string out = dir.file("out.bmp");
    static const std::string temp = dir.file("temp");
    static const bool made = std::filesystem::create_directories(temp);
    (void)made;

    const Picture picture = picture_from(data, size);
    const Bytes bmp_bytes = bmp_of(picture);
    korumi::fuzz::write_file(bmp, bmp_bytes.data(), bmp_bytes.size());
    encode(bmp, mag_blocks, temp, {});
    encode(bmp, mag_files, temp, {0, 0});
    const Bytes mag = korumi::fuzz::read_file(mag_blocks);
    if (mag != korumi::fuzz::read_file(mag_files)) fail("same MAG in blocks and in files");

    korumi::FaultPlatform platform;
    const korumi::Result r = korumi::decode_bmp({mag_blocks, out}, {&platform});
    if (!r) {
        std::fprintf(stderr, "decoder: %s\n", r.text());
        fail("the encoder's MAG decodes");
    }
    if (platform.open_files() != 0 || platform.live_blocks() != 0) fail("decoder released all");
    check_decoded(picture, korumi::fuzz::read_file(out));
    return 0;
}
