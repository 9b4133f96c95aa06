// Any bytes as a MAG file. The decoder must never read or write outside a block (the
// sanitizers watch that) and must release every file and block. Its result is compared
// with a plain decoder over the whole file in memory, written here from the format's rules:
// both must refuse the same files, and where both succeed the BMP files must be equal.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bmp_writer.hpp"
#include "decode_plan.hpp"
#include "fault_platform.hpp"
#include "fuzz_support.hpp"
#include "korumi/convert.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a section that lie in the file, at most `size`.
struct Span {
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
};

Span section(const Bytes& file, std::uint64_t at, std::uint64_t size) {
    if (at >= file.size()) return {};
    return {file.data() + at,
            static_cast<std::size_t>(std::min<std::uint64_t>(size, file.size() - at))};
}

// The whole picture in memory, top line first; nullopt where the file must be refused.
std::optional<Bytes> reference_decode(const Bytes& file) {
    if (file.size() < 8 || std::memcmp(file.data(), "MAKI02  ", 8) != 0) return std::nullopt;
    const auto end =
        std::find(file.begin() + std::min<std::size_t>(30, file.size()), file.end(), 0x1A);
    if (end == file.end()) return std::nullopt;
    const std::size_t top = static_cast<std::size_t>(end - file.begin()) + 1;
    if (top + 32 > file.size()) return std::nullopt;
    const korumi::MagHeader h = korumi::MagHeader::from_bytes(file.data() + top);
    korumi::DecodePlan plan;
    if (!korumi::plan_decoding(h, plan)) return std::nullopt;

    const std::uint32_t stride = plan.geometry.stride, units = plan.geometry.unit_width;
    const Span palette = section(file, top + 32, 3 * plan.palette_entries);
    const Span flag_a = section(file, top + std::uint64_t{h.flag_a_offset}, plan.flag_a_size);
    const Span flag_b = section(file, top + std::uint64_t{h.flag_b_offset}, h.flag_b_size);
    const Span pixels = section(file, top + std::uint64_t{h.pixel_offset}, h.pixel_size);
    if (flag_a.size * 8 < plan.flag_bytes) return std::nullopt;

    Bytes bmp(plan.file_size, 0);
    const auto header = korumi::bmp_file_header(plan);
    std::copy(header.begin(), header.end(), bmp.begin());
    for (std::size_t n = 0; n < palette.size / 3; ++n) {
        bmp[54 + 4 * n] = palette.bytes[3 * n + 2];
        bmp[54 + 4 * n + 1] = palette.bytes[3 * n];
        bmp[54 + 4 * n + 2] = palette.bytes[3 * n + 1];
    }
    Bytes picture(std::size_t{stride} * plan.height, 0);
    Bytes above(plan.geometry.flag_width, 0);
    std::size_t bit = 0, next_b = 0, next_pixel = 0;
    for (std::size_t y = 0; y < plan.height; ++y) {
        Bytes flags(plan.geometry.flag_width, 0);
        for (std::size_t x = 0; x < flags.size(); ++x, ++bit) {
            std::uint8_t stored = 0;
            if (flag_a.bytes[bit / 8] & (0x80 >> (bit % 8))) {
                if (next_b >= flag_b.size) return std::nullopt;
                stored = flag_b.bytes[next_b++];
            }
            flags[x] = static_cast<std::uint8_t>(stored ^ above[x]);
        }
        above = flags;
        for (std::size_t u = 0; u < units; ++u) {
            const unsigned n = u % 2 == 0 ? flags[u / 2] >> 4 : flags[u / 2] & 0x0F;
            std::uint8_t* unit = &picture[y * stride + 2 * u];
            if (n == 0) {
                if (next_pixel + 2 > pixels.size) return std::nullopt;
                std::memcpy(unit, pixels.bytes + next_pixel, 2);
                next_pixel += 2;
                continue;
            }
            const korumi::CopyPosition p = korumi::position_table[n];
            const long source =
                static_cast<long>((y * units + u)) - p.dy * static_cast<long>(units) - p.dx;
            if (source >= 0) std::memcpy(unit, &picture[2 * source], 2);  // above the picture: 0
        }
        // The BMP row is the stored line from the picture's first pixel on, pixel by
        // pixel, and 0 where the stored line has ended.
        const unsigned bits = plan.bits_per_pixel;
        const std::size_t line_pixels = std::size_t{stride} * 8 / bits;
        const std::size_t row_pixels = std::size_t{plan.bmp_stride} * 8 / bits;
        std::uint8_t* row = &bmp[plan.off_bits + (plan.height - 1 - y) * plan.bmp_stride];
        const std::uint8_t* line = &picture[y * stride];
        for (std::size_t x = 0; x < row_pixels; ++x) {
            const std::size_t from = plan.first_pixel + x;
            if (from >= line_pixels) break;
            if (bits == 8) {
                row[x] = line[from];
                continue;
            }
            const std::uint8_t v = from % 2 == 0 ? line[from / 2] >> 4 : line[from / 2] & 0x0F;
            row[x / 2] |= static_cast<std::uint8_t>(x % 2 == 0 ? v << 4 : v);
        }
    }
    return bmp;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static korumi::fuzz::ScratchDir dir;
    static const std::string mag = dir.file("in.mag");
    static const std::string bmp = dir.file("out.bmp");
    korumi::fuzz::write_file(mag, data, size);
    std::filesystem::remove(bmp);

    korumi::FaultPlatform platform;
    const auto budget = korumi::fuzz::operation_budget;
    platform.fail_from(korumi::PlatformOp::write, budget);
    platform.fail_from(korumi::PlatformOp::seek, budget);
    const korumi::Result result = korumi::decode_bmp({mag, bmp}, {&platform});
    if (platform.open_files() != 0) korumi::fuzz::fail("every file closed");
    if (platform.live_blocks() != 0) korumi::fuzz::fail("every block freed");
    const bool cut = platform.calls(korumi::PlatformOp::write) >= budget ||
                     platform.calls(korumi::PlatformOp::seek) >= budget;
    if (cut) return 0;

    const std::optional<Bytes> expected = reference_decode(Bytes(data, data + size));
    if (result.ok() != expected.has_value()) {
        std::fprintf(stderr, "decoder: %s, reference: %s\n", result.text(),
                     expected ? "decodes" : "refuses");
        korumi::fuzz::fail("decoder and reference agree on refusing");
    }
    if (result && korumi::fuzz::read_file(bmp) != *expected) korumi::fuzz::fail("same BMP file");
    return 0;
}
