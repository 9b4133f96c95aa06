// MAG to BMP. The header is located and checked before the BMP file is created, so a file
// that is not a MAG file, or whose header cannot be decoded, leaves the destination as it
// was. The picture is then rebuilt one stored line at a time in the 17-line line_window
// and every finished line is cut to its BMP row (the stored line from the picture's left
// edge on, see decode_plan.hpp) and written to its place, seeking backwards from the end of
// the BMP file. Every file and block belongs to the session object and goes away with it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bmp_writer.hpp"
#include "decode_plan.hpp"
#include "korumi/convert.hpp"
#include "line_window.hpp"
#include "mag_reader.hpp"
#include "section_reader.hpp"
#include "source_file.hpp"

namespace korumi {

namespace {

// Finished lines are collected in one block, from its end backwards as they lie in the
// BMP file, and written together when the block is full: one write for many rows.
constexpr std::uint32_t row_buffer_limit = block_limit;

class DecoderSession {
public:
    DecoderSession(Platform& platform, const DecodeRequest& request)
        : platform_(platform), request_(request) {}

    Result run() {
        KORUMI_TRY(read_header());
        KORUMI_TRY(start_bmp());
        KORUMI_TRY(allocate_blocks());
        KORUMI_TRY(read_palette());
        KORUMI_TRY(read_sections());
        LineWindow window(window_.data(), plan_.geometry.stride);
        for (std::uint32_t y = 0; y < plan_.height; ++y) KORUMI_TRY(decode_line(y, window));
        return flush_rows();
    }

private:
    Result read_header() {
        mag_ = open_source(platform_, request_.source, request_.mag_path);
        if (!mag_) return {Error::cannot_open_source, mag_.error()};
        if (!mag_.is_regular()) return Error::source_not_a_file;
        // Creating the BMP would empty the MAG file before it is read.
        if (!request_.source && !request_.sink && mag_.is_same_file(request_.bmp_path))
            return Error::same_file;
        KORUMI_TRY(locate_mag_header(mag_, location_));
        KORUMI_TRY(plan_decoding(location_.header, plan_));
        const MagHeader& h = location_.header;
        const std::uint64_t base = location_.header_pos;
        const LineGeometry& g = plan_.geometry;
        flag_b_.emplace(base + h.flag_b_offset, h.flag_b_size, plan_.flag_b_by_line,
                        2 * g.flag_width);
        pixels_.emplace(base + h.pixel_offset, h.pixel_size, plan_.pixels_by_line, g.stride);
        return {};
    }

    Result start_bmp() {
        bmp_ = request_.sink ? File::attach(platform_, *request_.sink)
                             : File::create(platform_, request_.bmp_path);
        if (!bmp_) return {Error::cannot_create_destination, bmp_.error()};
        const auto header = bmp_file_header(plan_);
        if (bmp_.write(header.data(), bmp_header_size) !=
            static_cast<std::int32_t>(bmp_header_size)) {
            return {Error::write_error, bmp_.error()};
        }
        write_position_ = plan_.file_size;
        return {};
    }

    Result allocate_blocks() {
        const LineGeometry& g = plan_.geometry;
        window_ = Block::allocate(platform_, window_lines * g.stride);
        const std::uint32_t rows =
            std::max<std::uint32_t>(1, std::min(plan_.height, row_buffer_limit / plan_.bmp_stride));
        rows_ = Block::allocate(platform_, rows * plan_.bmp_stride);
        pixels_->block() = Block::allocate(platform_, pixels_->block_size());
        flag_lines_ = Block::allocate(platform_, 2 * g.flag_width);
        flag_a_ = Block::allocate(platform_, plan_.flag_a_size);
        flag_b_->block() = Block::allocate(platform_, flag_b_->block_size());
        colour_table_ = Block::allocate(platform_, 4 * plan_.colours);
        palette_ = Block::allocate(platform_, 3 * plan_.colours);
        const bool all = window_ && rows_ && pixels_->block() && flag_lines_ && flag_a_ &&
                         flag_b_->block() && colour_table_ && palette_;
        return all ? Result() : Error::out_of_memory;
    }

    // The palette follows the header; entries for which flag_a_offset leaves no room stay 0.
    Result read_palette() {
        if (plan_.palette_entries > 0 &&
            mag_.read(palette_.data(), 3 * plan_.palette_entries) < 0) {
            return {Error::read_error, mag_.error()};
        }
        colour_table_from_palette(palette_.data(), plan_.colours, colour_table_.data());
        if (bmp_.write(colour_table_.data(), colour_table_.size()) !=
            static_cast<std::int32_t>(colour_table_.size())) {
            return {Error::write_error, bmp_.error()};
        }
        return {};
    }

    // Every section is read at the position its offset gives, counted from header_top.
    Result read_sections() {
        const std::uint64_t at =
            std::uint64_t{location_.header_pos} + location_.header.flag_a_offset;
        if (at > UINT32_MAX) return Error::inconsistent_mag;
        if (!mag_.seek(static_cast<std::uint32_t>(at))) return {Error::seek_error, mag_.error()};
        const std::int32_t got = mag_.read(flag_a_.data(), plan_.flag_a_size);
        if (got < 0) return {Error::read_error, mag_.error()};
        // Every stored flag byte needs its bit; a flag_a cut short by the end of the file
        // would silently turn the rest of the picture into copies of nothing.
        if (std::uint64_t{static_cast<std::uint32_t>(got)} * 8 < plan_.flag_bytes) {
            return Error::inconsistent_mag;
        }
        KORUMI_TRY(flag_b_->read_whole(mag_));
        return pixels_->read_whole(mag_);
    }

    Result decode_line(std::uint32_t y, LineWindow& window) {
        KORUMI_TRY(flag_b_->start_line(mag_));
        KORUMI_TRY(pixels_->start_line(mag_));
        KORUMI_TRY(build_flag_line(y));
        KORUMI_TRY(build_pixel_line(window));
        KORUMI_TRY(keep_row(window.current()));
        window.advance();
        return {};
    }

    // One bit of flag_a per flag byte, the bit stream running on across lines; a set bit
    // takes the next byte of flag_b. Every line but the first is XORed with the true
    // flags of the line above.
    Result build_flag_line(std::uint32_t y) {
        const std::uint32_t width = plan_.geometry.flag_width;
        std::uint8_t* line = flag_lines_.data();
        const std::uint8_t* previous = line + width;
        for (std::uint32_t x = 0; x < width; ++x, ++flag_bit_) {
            const std::uint8_t mask = static_cast<std::uint8_t>(0x80 >> (flag_bit_ % 8));
            std::uint8_t stored = 0;
            if ((flag_a_.data()[flag_bit_ / 8] & mask) != 0) {
                const std::uint8_t* byte = flag_b_->take(1);
                if (!byte) return Error::inconsistent_mag;
                stored = *byte;
            }
            line[x] = y > 0 ? static_cast<std::uint8_t>(stored ^ previous[x]) : stored;
        }
        std::memcpy(flag_lines_.data() + width, line, width);
        return {};
    }

    // Flag 0 takes the next unit of the pixel data; flags 1 to 15 copy the unit dx units
    // left and dy lines up. A source left of the line's first unit is a unit at the end
    // of the line above that one, as if the window were one run of units; lines above the
    // picture are zeros.
    Result build_pixel_line(LineWindow& window) {
        const std::uint32_t units = plan_.geometry.unit_width;
        const std::uint8_t* flags = flag_lines_.data();
        const std::uint8_t* const* lines = window.lines();
        std::uint8_t* line = window.current();
        // Units from the fourth on find every source in the line dy lines up.
        const std::uint8_t* source_line[16];
        std::uint32_t back[16];
        for (std::uint32_t n = 1; n < 16; ++n) {
            source_line[n] = lines[position_table[n].dy];
            back[n] = 2 * std::uint32_t{position_table[n].dx};
        }
        const std::uint32_t head = std::min<std::uint32_t>(units, 4);
        for (std::uint32_t u = 0; u < units; ++u) {
            const std::uint8_t pair = flags[u / 2];
            const unsigned n = u % 2 == 0 ? pair >> 4 : pair & 0x0F;
            const std::uint8_t* source;
            if (n == 0) {
                source = pixels_->take(2);
                if (!source) return Error::inconsistent_mag;
            } else if (u >= head) {
                source = source_line[n] + (2 * std::size_t{u} - back[n]);
            } else {
                source = near_left_edge(lines, n, u, units);
            }
            std::memcpy(line + 2 * std::size_t{u}, source, 2);
        }
        return {};
    }

    // A source left of the line's first unit lies at the end of the line above that one;
    // with 2 units a line, 4 to the left is two lines up.
    static const std::uint8_t* near_left_edge(const std::uint8_t* const* lines, unsigned n,
                                              std::uint32_t u, std::uint32_t units) {
        const CopyPosition p = position_table[n];
        if (u >= p.dx) return lines[p.dy] + 2 * std::size_t{u - p.dx};
        const std::uint32_t borrow = (p.dx - u + units - 1) / units;
        return lines[p.dy + borrow] + 2 * std::size_t{u + borrow * units - p.dx};
    }

    // Rows land from the end of the BMP file towards bfOffBits; they gather in the row
    // block in the same order and go out in one write when it is full.
    Result keep_row(const std::uint8_t* line) {
        const std::uint32_t stride = plan_.bmp_stride;
        if (rows_kept_ * stride == rows_.size()) KORUMI_TRY(flush_rows());
        ++rows_kept_;
        row_from_line(plan_, line, rows_.data() + rows_.size() - rows_kept_ * stride);
        return {};
    }

    Result flush_rows() {
        if (rows_kept_ == 0) return {};
        const std::uint32_t bytes = rows_kept_ * plan_.bmp_stride;
        write_position_ -= bytes;
        rows_kept_ = 0;
        if (!bmp_.seek(write_position_)) return {Error::seek_error, bmp_.error()};
        if (bmp_.write(rows_.data() + rows_.size() - bytes, bytes) !=
            static_cast<std::int32_t>(bytes)) {
            return {Error::write_error, bmp_.error()};
        }
        return {};
    }

    Platform& platform_;
    const DecodeRequest& request_;
    MagLocation location_;
    DecodePlan plan_;
    // Blocks before files: the files are closed first, the destination before the source.
    std::optional<SectionReader> flag_b_, pixels_;
    Block window_, rows_, flag_lines_, flag_a_, colour_table_, palette_;
    File mag_, bmp_;
    std::uint32_t flag_bit_ = 0;
    std::uint32_t write_position_ = 0;
    std::uint32_t rows_kept_ = 0;  // rows in the row block not yet written
};

}  // namespace

Result decode_bmp(const DecodeRequest& request, const DecodeOptions& options) {
    Platform own;
    Platform& platform = options.platform ? *options.platform : own;
    DecoderSession session(platform, request);
    return session.run();
}

}  // namespace korumi
