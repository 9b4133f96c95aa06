// MAG to BMP. The header is located and checked before the BMP file is created, so a file
// that is not a MAG file, or whose header cannot be decoded, leaves the destination as it
// was. The picture is then rebuilt one stored line at a time by the line decoder, which
// takes its bytes from the two section readers, and every finished line is cut to its BMP row (the
// stored line from the picture's left edge on, see decode_plan.hpp) and written to its place,
// seeking backwards from the end of the BMP file. Every file and block belongs to the session
// object and goes away with it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "bmp_writer.hpp"
#include "decode_plan.hpp"
#include "korumi/convert.hpp"
#include "line_decoder.hpp"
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
        for (std::uint32_t y = 0; y < plan_.height; ++y) KORUMI_TRY(decode_line());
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
        const std::uint32_t rows =
            std::max<std::uint32_t>(1, std::min(plan_.height, row_buffer_limit / plan_.bmp_stride));
        rows_ = Block::allocate(platform_, rows * plan_.bmp_stride);
        pixels_->block() = Block::allocate(platform_, pixels_->block_size());
        flag_a_ = Block::allocate(platform_, plan_.flag_a_size);
        if (!flag_a_) return Error::out_of_memory;
        lines_.emplace(g, flag_a_.data());
        KORUMI_TRY(lines_->allocate(platform_));
        flag_b_->block() = Block::allocate(platform_, flag_b_->block_size());
        colour_table_ = Block::allocate(platform_, 4 * plan_.colours);
        palette_ = Block::allocate(platform_, 3 * plan_.colours);
        const bool all = rows_ && pixels_->block() && flag_b_->block() && colour_table_ && palette_;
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

    Result decode_line() {
        KORUMI_TRY(flag_b_->start_line(mag_));
        KORUMI_TRY(pixels_->start_line(mag_));
        ByteRun flag_b = flag_b_->ready();
        ByteRun pixels = pixels_->ready();
        KORUMI_TRY(lines_->decode_line(flag_b, pixels));
        flag_b_->taken_up_to(flag_b);
        pixels_->taken_up_to(pixels);
        return keep_row(lines_->line());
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
    Block rows_, flag_a_, colour_table_, palette_;
    std::optional<LineDecoder> lines_;  // points into flag_a_, so goes away first
    File mag_, bmp_;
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
