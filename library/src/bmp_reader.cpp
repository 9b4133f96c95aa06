#include "bmp_reader.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "korumi/bmp_info.hpp"
#include "korumi/byte_order.hpp"
#include "source_file.hpp"

namespace korumi {

static Result check_header(const BmpHeader& h) {
    if (h.bf_type != bmp_signature) return Error::not_a_bmp;
    if (h.info_size == bmp_info_os2) return Error::os2_bmp;
    if (h.info_size != bmp_info_v3 && h.info_size != bmp_info_v4 && h.info_size != bmp_info_v5)
        return Error::unsupported_bmp_header;
    if (h.compression != 0) return Error::compressed_bmp;
    if (h.bit_count != 4 && h.bit_count != 8) return Error::unsupported_depth;
    if (h.height < 0 && h.width > 0) return Error::top_down_bmp;
    if (h.width <= 0 || h.height <= 0) return Error::bad_dimensions;
    if (static_cast<std::uint32_t>(h.width) > mag_max_side ||
        static_cast<std::uint32_t>(h.height) > mag_max_side) {
        return Error::too_large;
    }
    if (h.clr_used > max_colours) return Error::colour_table_too_large;
    return {};
}

// The line window (17 lines) and flag_a must each fit in one block: the table of limits.
static Result check_limits(const EncodePlan& plan) {
    return check_encoder_size(plan.width, plan.height, plan.bits_per_pixel);
}

Result plan_encoding(const BmpHeader& h, const StorageThresholds& thresholds, EncodePlan& plan) {
    KORUMI_TRY(check_header(h));
    plan = {};
    plan.width = static_cast<std::uint32_t>(h.width);
    plan.height = static_cast<std::uint32_t>(h.height);
    plan.bits_per_pixel = h.bit_count;
    plan.colours = h.clr_used != 0 ? h.clr_used : (h.bit_count == 4 ? 16 : 256);
    plan.geometry = LineGeometry::from_width(plan.width, plan.bits_per_pixel);
    KORUMI_TRY(check_limits(plan));

    const std::uint32_t stride = plan.geometry.stride;
    const std::uint64_t lines_size = std::uint64_t{stride} * plan.height;
    plan.clear_last_nibble = plan.bits_per_pixel == 4 && plan.width % 2 == 1;
    // biSizeImage sets the distance between rows only when it holds every row: a smaller
    // one (a writer's slip, or a file made to show another picture) would step through
    // the rows at less than a row apart, so it counts as 0 and the rows lie a stride apart.
    plan.row_step = h.size_image >= lines_size ? h.size_image / plan.height : stride;
    plan.table_start = bmp_file_header_size + h.info_size;
    const std::uint32_t table_end = plan.table_start + 4 * plan.colours;
    plan.row_start = h.off_bits > table_end ? h.off_bits : table_end;
    const std::uint64_t rows_end = plan.row_start + std::uint64_t{plan.row_step} * plan.height;
    if (rows_end > UINT32_MAX) return Error::too_large;  // file positions are 32-bit
    plan.rows_end = static_cast<std::uint32_t>(rows_end);

    // The mode follows the image size: biSizeImage where it counts, else the rows'.
    const std::uint64_t image_size = std::max<std::uint64_t>(h.size_image, lines_size);
    const std::uint32_t pixel_limit = std::min(thresholds.pixels, in_memory_limit);
    const std::uint32_t flag_limit = std::min(thresholds.flags, in_memory_limit);
    plan.pixels_in_file = image_size > pixel_limit;
    plan.flag_bytes = plan.geometry.flag_width * plan.height;
    plan.flags_in_file = plan.flag_bytes > flag_limit;
    plan.flag_a_size = static_cast<std::uint32_t>(flag_a_size_for(plan.flag_bytes));
    return {};
}

Result check_rows_in_file(const File& bmp, const EncodePlan& plan) {
    const std::int64_t size = bmp.size();
    if (size < 0) return {Error::read_error, errno};
    // The top line lies last in the file and its padding may be absent: with row_start 118, a step
    // of 4, 3 row bytes and 2 rows, 125 bytes are enough although rows_end is 126.
    const std::uint64_t rows_top =
        plan.row_start + std::uint64_t{plan.row_step} * (plan.height - 1) + plan.geometry.row_bytes;
    return rows_top > static_cast<std::uint64_t>(size) ? Error::truncated_bmp : Result();
}

Result read_palette(File& bmp, const EncodePlan& plan, Block& colour_table, Block& palette,
                    bool exact_levels) {
    const std::uint32_t table_bytes = 4 * plan.colours;
    // The table ends at or before row_start, so a file that passed check_rows_in_file holds all of
    // it.
    if (bmp.read_at(plan.table_start, colour_table.data(), table_bytes) < 0)
        return {Error::read_error, bmp.error()};
    const std::uint8_t* entry = colour_table.data();
    std::uint8_t* out = palette.data();
    palette_from_colour_table(entry, plan.colours, out,
                              [&](std::uint8_t v) { return exact_levels ? v : level_fill(v); });
    return {};
}

// Each call moves position_ down by one step, so at most height calls are valid. The block must be
// able to hold a whole row.
Result RowReader::read_next(std::uint8_t* line) {
    position_ -= plan_.row_step;
    const std::uint32_t row_bytes = plan_.geometry.row_bytes;
    // File positions are 32-bit: a row that would reach past them ends there.
    const auto row_end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{position_} + row_bytes, UINT32_MAX));
    if (chunk_end_ == 0 || position_ < chunk_start_ || row_end > chunk_end_) {
        KORUMI_TRY(fetch(row_end));
    }
    // The comparison keeps the unsigned subtraction from wrapping when the file gave nothing at
    // this row. With position_ 118, 3 row bytes and chunk_valid_ 120, only 2 bytes are there and
    // the row is refused.
    const std::uint32_t read =
        chunk_valid_ > position_ ? std::min(row_bytes, chunk_valid_ - position_) : 0;
    if (read < row_bytes) return Error::truncated_bmp;
    std::memcpy(line, chunk_.data() + (position_ - chunk_start_), read);
    if (plan_.clear_last_nibble) line[row_bytes - 1] &= 0xF0;
    return {};
}

// The block is filled with the bytes that end where the row does, so that the rows below
// it (read next) are in it too.
Result RowReader::fetch(std::uint32_t row_end) {
    chunk_end_ = row_end;
    // Near the start of the file the range is cut off at 0. With a 65,535-byte block, a row_end of
    // 100,000 starts the range at 34,465.
    chunk_start_ = row_end > chunk_.size() ? row_end - chunk_.size() : 0;
    const std::int32_t got = bmp_.read_at(chunk_start_, chunk_.data(), row_end - chunk_start_);
    if (got < 0) return {Error::read_error, bmp_.error()};
    chunk_valid_ = chunk_start_ + static_cast<std::uint32_t>(got);
    return {};
}

}  // namespace korumi

namespace korumi {

Result read_bmp_header(File& bmp, BmpHeader& header) {
    std::array<std::uint8_t, bmp_header_size> bytes{};
    const std::int32_t got = bmp.read(bytes.data(), bmp_header_size);
    if (got < 0) return {Error::read_error, bmp.error()};
    header = parse_bmp_header(bytes.data(), static_cast<std::size_t>(got));
    if (got < 2 || header.bf_type != bmp_signature) return Error::not_a_bmp;
    // An OS/2 file may be shorter than the 54 bytes of the common header.
    if (got >= static_cast<std::int32_t>(bmp_field::info_size + 4) &&
        header.info_size == bmp_info_os2)
        return Error::os2_bmp;
    if (got < static_cast<std::int32_t>(bmp_header_size)) return Error::not_a_bmp;
    return {};
}

static Result read_bmp_info(File& bmp, BmpInfo& info) {
    if (!bmp.is_regular()) return Error::source_not_a_file;
    BmpHeader h;
    const Result header = read_bmp_header(bmp, h);
    if (!header && header.error() != Error::os2_bmp) return header;
    info = {};
    info.width = h.width;
    info.height = h.height;
    info.top_down = h.top_down();
    info.lines = h.lines();
    info.bit_count = h.bit_count;
    info.compression = h.compression;
    info.colours = h.clr_used != 0 ? h.clr_used : (h.bit_count <= 8 ? 1u << h.bit_count : 0);
    info.file_size = h.file_size;
    if (!header) {  // an OS/2 1.x file: its fields as its own header gives them
        info.convertible = header;
        return {};
    }
    EncodePlan plan;
    info.convertible = plan_encoding(h, StorageThresholds{}, plan);
    if (info.convertible) info.convertible = check_rows_in_file(bmp, plan);
    return {};
}

Result read_bmp_info(const std::string& bmp_path, BmpInfo& info, Platform* platform) {
    return read_source(bmp_path, platform, [&](File& bmp) { return read_bmp_info(bmp, info); });
}

Result read_bmp_info(const InputSource& source, BmpInfo& info, Platform* platform) {
    return read_source(source, platform, [&](File& bmp) { return read_bmp_info(bmp, info); });
}

}  // namespace korumi
