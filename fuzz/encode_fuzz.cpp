// Any bytes as a BMP file. The encoder must never read or write outside a block, must
// release every file, block and temporary file, and must write the same MAG file whether
// it keeps its intermediate data in blocks or in temporary files. A BMP whose rows pass
// its end must be refused; decoding the MAG file of any other must give back every pixel
// and the palette.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bmp_reader.hpp"
#include "fault_platform.hpp"
#include "fuzz_support.hpp"
#include "korumi/byte_order.hpp"
#include "korumi/convert.hpp"
#include "korumi/storage_thresholds.hpp"

namespace {

using korumi::fuzz::fail;

struct Encoded {
    korumi::Result result;
    bool cut = false;  // the operation budget ran out
};

Encoded encode(const std::string& in, const std::string& out, const std::string& temp,
               korumi::StorageThresholds thresholds) {
    korumi::FaultPlatform platform;
    platform.fail_from(korumi::PlatformOp::read, korumi::fuzz::operation_budget);
    platform.fail_from(korumi::PlatformOp::seek, korumi::fuzz::operation_budget);
    korumi::EncodeOptions options;
    options.platform = &platform;
    static const std::string header_text = korumi::build_header_text({"FUZZ", "KORUMI", "fuzz"});
    const korumi::Result result =
        korumi::encode_mag({in, out, header_text, temp}, options, thresholds);
    if (platform.open_files() != 0) fail("every file closed");
    if (platform.live_blocks() != 0) fail("every block freed");
    if (!std::filesystem::is_empty(temp)) fail("temporary files removed");
    const auto budget = korumi::fuzz::operation_budget;
    return {result, platform.calls(korumi::PlatformOp::read) >= budget ||
                        platform.calls(korumi::PlatformOp::seek) >= budget};
}

// The rows and colour table as the encoder reads them, compared with the decoded BMP.
void check_round_trip(const std::uint8_t* data, std::size_t size, const std::string& mag,
                      const std::string& out) {
    korumi::EncodePlan plan;
    if (!korumi::plan_encoding(korumi::parse_bmp_header(data, size), {}, plan)) fail("plan");
    // The table follows the information header, whatever its size (40, 108 or 124 bytes).
    const std::size_t table_end = plan.table_start + std::size_t{4} * plan.colours;
    // Rows lie between rows_end - row_step * height and rows_end - row_step + row_bytes
    // (biSizeImage may set a step shorter than a row); a file that ends before that last
    // byte is refused, so every row is there to compare.
    const std::uint64_t rows_top =
        std::uint64_t{plan.rows_end} - plan.row_step + plan.geometry.row_bytes;
    if (rows_top > size || table_end > size) fail("a BMP whose rows pass its end is refused");
    if (!korumi::decode_bmp({mag, out})) fail("decoding what the encoder wrote");
    const std::vector<std::uint8_t> bmp = korumi::fuzz::read_file(out);
    const std::uint32_t stride = plan.geometry.stride;
    const std::uint32_t depth_colours = plan.bits_per_pixel == 8 ? 256 : 16;
    const std::uint32_t off_bits = 54 + 4 * depth_colours;
    if (bmp.size() != off_bits + std::size_t{stride} * plan.height) fail("BMP size");
    for (std::uint32_t n = 0; n < depth_colours; ++n) {
        const std::uint8_t* in = data + plan.table_start + 4 * n;
        const std::uint8_t* got = bmp.data() + 54 + 4 * n;
        for (int c = 0; c < 4; ++c) {
            const std::uint8_t want = n < plan.colours && c < 3 ? korumi::level_fill(in[c]) : 0;
            if (got[c] != want) fail("colour table entry");
        }
    }
    std::vector<std::uint8_t> expected(stride);
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        std::fill(expected.begin(), expected.end(), 0);
        const std::size_t at = plan.rows_end - std::size_t{plan.row_step} * (y + 1);
        std::memcpy(expected.data(), data + at, plan.geometry.row_bytes);
        if (plan.clear_last_nibble) expected[plan.geometry.row_bytes - 1] &= 0xF0;
        const std::uint8_t* row =
            bmp.data() + off_bits + std::size_t{stride} * (plan.height - 1 - y);
        if (std::memcmp(row, expected.data(), stride) != 0) fail("decoded row");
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
    std::filesystem::create_directories(temp);
    korumi::fuzz::write_file(bmp, data, size);
    std::filesystem::remove(mag_blocks);
    std::filesystem::remove(mag_files);

    const Encoded in_blocks = encode(bmp, mag_blocks, temp, {});
    const Encoded in_files = encode(bmp, mag_files, temp, {0, 0});
    if (in_blocks.cut || in_files.cut) return 0;
    if (in_blocks.result.error() != in_files.result.error()) {
        fail("same result in blocks and in files");
    }
    if (!in_blocks.result) return 0;
    if (korumi::fuzz::read_file(mag_blocks) != korumi::fuzz::read_file(mag_files)) {
        fail("same MAG file in blocks and in files");
    }
    if (size >= 54) check_round_trip(data, size, mag_blocks, out);
    return 0;
}
