/*
 * Reads the first bytes of a BMP, however few, into a BmpHeader and refuses nothing: a field the
 * bytes do not reach comes out as 0, and the checks are left to the caller. The file header and
 * the size of the information header are read first, because that size decides the kind and so the
 * layout of the rest. Each read goes through a Fields object that knows where the readable header
 * ends. Last come the colour masks, which move the start of the colour table.
 */
#include "korumi/bmp_header.hpp"

#include <algorithm>

#include "korumi/bmp_format.hpp"
#include "korumi/byte_order.hpp"

namespace korumi {
namespace {

constexpr std::uint32_t mask_offset = bmp_file_header_size + bmp_info_v3;  // 54
constexpr std::uint32_t mask_size = 4;

// The fields of the bytes given, up to `end` (the end of the header as far as it counts).
class Fields {
public:
    // The nearer of the two ends counts: with an end of 30, the field at offset 30 reads 0 even if
    // the file goes on.
    Fields(const std::uint8_t* bytes, std::size_t size, std::uint64_t end)
        : bytes_(bytes), end_(std::min<std::uint64_t>(size, end)) {}
    std::uint16_t u16(std::uint32_t offset) const {
        // A field that is only partly there counts as 0 as a whole.
        return offset + 2u <= end_ ? get_u16(bytes_ + offset) : 0;
    }
    std::uint32_t u32(std::uint32_t offset) const {
        return offset + 4u <= end_ ? get_u32(bytes_ + offset) : 0;
    }

private:
    const std::uint8_t* bytes_;
    std::uint64_t end_;
};

BmpInfoKind kind_of(std::uint32_t info_size) {
    switch (info_size) {
        case bmp_info_os2:
            return BmpInfoKind::os2_core;
        case bmp_info_v3:
        case bmp_info_v3_rgb_masks:
        case bmp_info_v3_rgba_masks:
        case bmp_info_v4:
        case bmp_info_v5:
            return BmpInfoKind::windows;
        default:
            break;
    }
    // The exact sizes were matched above, so a Windows size that also lies in this range stays
    // windows.
    if (info_size >= bmp_info_os2_v2_min && info_size <= bmp_info_os2_v2) return BmpInfoKind::os2;
    return BmpInfoKind::unknown;
}

// The masks inside the header, or after a 40-byte one that names them.
std::uint32_t mask_count_of(const BmpHeader& h) {
    if (h.kind != BmpInfoKind::windows) return 0;
    if (h.info_size == bmp_info_v3) {
        if (h.compression == bmp_compression_bitfields) return 3;
        if (h.compression == bmp_compression_alpha_bitfields) return 4;
        return 0;
    }
    // Longer headers hold the masks as fields of their own, whatever the compression says.
    return h.info_size == bmp_info_v3_rgb_masks ? 3 : 4;
}

}  // namespace

BmpHeader parse_bmp_header(const std::uint8_t* bytes, std::size_t size) {
    namespace f = bmp_field;
    BmpHeader h;
    const Fields file(bytes, size, bmp_file_header_size + 4);
    h.bf_type = file.u16(f::type);
    h.file_size = file.u32(f::file_size);
    h.off_bits = file.u32(f::off_bits);
    h.info_size = file.u32(f::info_size);
    // Under 18 bytes the size field is cut off, so no kind can be told and the remaining fields
    // keep their defaults.
    if (size < f::info_size + 4) return h;
    h.kind = kind_of(h.info_size);
    // Summed in 64 bits: a size field near 4 GiB would wrap to a small offset in 32.
    const std::uint64_t info_end = std::uint64_t{bmp_file_header_size} + h.info_size;
    if (h.kind == BmpInfoKind::os2_core) {
        const Fields core(bytes, size, info_end);
        h.width = core.u16(f::core_width);
        h.height = core.u16(f::core_height);
        h.planes = core.u16(f::core_planes);
        h.bit_count = core.u16(f::core_bit_count);
        h.table_start = static_cast<std::uint32_t>(info_end);
        h.table_entry_size = 3;
        h.whole = size >= info_end;
        return h;
    }
    // An OS/2 2.x header ends where it says; the others are read as the 40-byte one is.
    const Fields info(bytes, size, h.kind == BmpInfoKind::os2 ? info_end : size);
    h.width = static_cast<std::int32_t>(info.u32(f::width));
    h.height = static_cast<std::int32_t>(info.u32(f::height));
    h.planes = info.u16(f::planes);
    h.bit_count = info.u16(f::bit_count);
    h.compression = info.u32(f::compression);
    h.size_image = info.u32(f::size_image);
    h.clr_used = info.u32(f::clr_used);
    h.mask_count = mask_count_of(h);
    // Masks after a 40-byte header push the colour table back: three end at 54 + 4 * 3 = 66, four
    // at 70.
    const std::uint64_t masks_end =
        h.info_size == bmp_info_v3 ? mask_offset + mask_size * h.mask_count : info_end;
    // Offset 54 serves both layouts: the first byte after a 40-byte header is also where a longer
    // header holds its first mask.
    for (std::uint32_t n = 0; n < h.mask_count; ++n) h.masks[n] = info.u32(mask_offset + 4 * n);
    h.table_start = static_cast<std::uint32_t>(std::min<std::uint64_t>(masks_end, UINT32_MAX));
    h.whole = size >= masks_end;
    return h;
}

}  // namespace korumi
