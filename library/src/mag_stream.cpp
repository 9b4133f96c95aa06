// The stream decoder. Bytes go through in slices: the header finder takes them up to the
// end of the header; from then on every slice is offered to the four sections (the
// header's own 32 bytes first, since an offset may point into it) and the line decoder
// builds every line whose flag_a bits, flag_b bytes and pixel units have arrived. The plan
// and the line decoder are those of the decoder of files, so the pictures and the
// failures are the same.
#include "korumi/mag_stream.hpp"

#include <algorithm>
#include <limits>
#include <new>
#include <optional>
#include <vector>

#include "decode_plan.hpp"
#include "line_decoder.hpp"
#include "pixel_indices.hpp"
#include "stream_header.hpp"
#include "stream_section.hpp"

namespace korumi {

namespace {

// Bytes offered to the sections at a time: what a queue holds beyond a line's needs in
// the usual order of a file.
constexpr std::uint32_t slice_size = 32768;

// A section's range in the stream, cut to the bytes that decoding can use: a section
// that starts beyond 32-bit file positions holds nothing, as in a file.
StreamRange section_range(std::uint32_t header_pos, std::uint32_t offset, std::uint64_t size) {
    const std::uint64_t start = std::uint64_t{header_pos} + offset;
    if (start > std::numeric_limits<std::uint32_t>::max()) return {start, start};
    return {start, start + size};
}

}  // namespace

class MagStream::State {
public:
    explicit State(MagStreamReceiver& receiver) : receiver_(receiver) {}

    Result feed(const std::uint8_t* data, std::size_t size) {
        if (!result_) return result_;
        if (finished_) return result_ = Error::invalid_argument;
        try {
            while (size > 0 && !complete()) {
                const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(size, slice_size));
                if (Result r = take({data, n}); !r) return result_ = r;
                data += n;
                size -= n;
            }
        } catch (const std::bad_alloc&) {
            return result_ = Error::out_of_memory;
        }
        return {};
    }

    Result finish() {
        if (!result_ || finished_) return result_;
        finished_ = true;
        if (!finder_.found()) return result_ = finder_.cut_short();
        if (!complete()) return result_ = Error::inconsistent_mag;
        return {};
    }

    bool prepared() const { return prepared_; }
    std::uint32_t lines_done() const { return lines_ ? lines_->lines_done() : 0; }
    bool complete() const { return prepared_ && lines_done() == plan_.height; }
    std::size_t held_bytes() const { return flag_b_.held() + pixels_.held(); }

private:
    Result take(ByteRun slice) {
        if (!finder_.found()) {
            KORUMI_TRY(finder_.take(slice));
            if (!finder_.found()) return {};
            KORUMI_TRY(start_sections());  // the rest of the slice follows the header
        }
        offer(slice);
        return decode_ready();
    }

    // The plan, the sections' places and the line decoder; then the header's bytes are
    // offered like any others.
    Result start_sections() {
        const std::uint32_t header_pos = finder_.header_pos();
        header_ = MagHeader::from_bytes(finder_.header_bytes().data());
        KORUMI_TRY(plan_decoding(header_, plan_));
        if (std::uint64_t{header_pos} + header_.flag_a_offset >
            std::numeric_limits<std::uint32_t>::max()) {
            return Error::inconsistent_mag;
        }
        const std::uint64_t palette_start = std::uint64_t{header_pos} + mag_header_size;
        palette_.reset({palette_start, palette_start + 3 * plan_.palette_entries});
        flag_a_.reset(section_range(header_pos, header_.flag_a_offset, plan_.flag_a_size));
        // flag_b gives at most a byte for each flag byte, the pixel data a unit for each
        // unit: bytes beyond those are never used, so they are not kept. With flag_a at
        // most 65,535 bytes, that bounds what sections that come early can make the stream
        // hold: 524,280 bytes of flag_b, 2,097,120 of pixel data.
        flag_b_.reset(
            section_range(header_pos, header_.flag_b_offset,
                          std::min<std::uint64_t>(header_.flag_b_size, plan_.flag_bytes)));
        const std::uint64_t unit_bytes = std::uint64_t{plan_.geometry.stride} * plan_.height;
        pixels_.reset(section_range(header_pos, header_.pixel_offset,
                                    std::min<std::uint64_t>(header_.pixel_size, unit_bytes)));
        lines_.emplace(plan_.geometry, flag_a_.data());
        KORUMI_TRY(lines_->allocate(platform_));
        indices_.assign(plan_.width, 0);
        position_ = header_pos;
        offer({finder_.header_bytes().data(), mag_header_size});
        return {};
    }

    void offer(ByteRun bytes) {
        palette_.accept(position_, bytes);
        flag_a_.accept(position_, bytes);
        flag_b_.accept(position_, bytes);
        pixels_.accept(position_, bytes);
        position_ += bytes.size;
    }

    Result deliver_facts() {
        Picture facts;
        facts.width = plan_.width;
        facts.height = plan_.height;
        facts.bits = plan_.bits_per_pixel;
        facts.colours = plan_.colours;
        for (std::uint32_t n = 0; n < plan_.palette_entries; ++n) {
            const std::uint8_t* gre = palette_.data() + 3 * n;  // green, red, blue
            facts.palette[n] = {gre[1], gre[0], gre[2]};
        }
        facts.stride = plan_.width;
        facts.two_hundred_lines = header_.two_hundred_lines();
        facts.eight_colours = header_.eight_colours();
        facts.digital_palette = header_.digital_palette();
        prepared_ = true;
        return receiver_.prepared(facts);
    }

    // Builds lines while their bytes are in. A section that has ended without the bytes a
    // line takes is the decoder's inconsistent_mag, found here rather than at the end.
    Result decode_ready() {
        if (!prepared_) {
            if (!palette_.full()) return {};
            KORUMI_TRY(deliver_facts());
        }
        while (!complete()) {
            if (!flags_built_) {
                const std::uint64_t bits =
                    std::uint64_t{lines_done() + 1} * plan_.geometry.flag_width;
                if (flag_a_.have() * 8 < bits) return {};
                if (!has_bytes(flag_b_, lines_->flag_b_wanted())) return waiting(flag_b_);
                ByteRun flag_b = flag_b_.ready();
                KORUMI_TRY(lines_->build_flags(flag_b));
                flag_b_.taken_up_to(flag_b);
                flags_built_ = true;
            }
            if (!has_bytes(pixels_, lines_->pixels_wanted())) return waiting(pixels_);
            ByteRun pixels = pixels_.ready();
            KORUMI_TRY(lines_->build_pixels(pixels));
            pixels_.taken_up_to(pixels);
            flags_built_ = false;
            KORUMI_TRY(receiver_.line(lines_done() - 1, indices_of(lines_->line())));
        }
        return {};
    }

    // The picture's indices in a stored line: at 256 colours the line's own bytes, at 16
    // unpacked into indices_.
    const std::uint8_t* indices_of(const std::uint8_t* line) {
        if (plan_.bits_per_pixel == 8) return line + plan_.first_pixel;
        unpack_indices(line, plan_.first_pixel, plan_.width, plan_.bits_per_pixel, indices_.data());
        return indices_.data();
    }

    static bool has_bytes(const QueuedSection& section, std::uint32_t wanted) {
        return section.ready().size >= wanted;
    }

    // The next line waits for `section`: an error when no more of it can come.
    Result waiting(const QueuedSection& section) const {
        return section.ended(position_) ? Result(Error::inconsistent_mag) : Result();
    }

    MagStreamReceiver& receiver_;
    Platform platform_;
    HeaderFinder finder_;
    MagHeader header_;
    DecodePlan plan_;
    HeldSection palette_, flag_a_;
    QueuedSection flag_b_, pixels_;
    std::optional<LineDecoder> lines_;  // points into flag_a_, so goes away first
    std::vector<std::uint8_t> indices_;
    std::uint64_t position_ = 0;  // stream position of the next byte offered to the sections
    bool prepared_ = false;
    bool flags_built_ = false;  // the next line's flags are built, its pixels not yet
    bool finished_ = false;
    Result result_;
};

MagStream::MagStream(MagStreamReceiver& receiver) : state_(std::make_unique<State>(receiver)) {}
MagStream::~MagStream() = default;

Result MagStream::feed(const std::uint8_t* data, std::size_t size) {
    return state_->feed(data, size);
}
Result MagStream::finish() {
    return state_->finish();
}
bool MagStream::prepared() const {
    return state_->prepared();
}
std::uint32_t MagStream::lines_done() const {
    return state_->lines_done();
}
bool MagStream::complete() const {
    return state_->complete();
}
std::size_t MagStream::held_bytes() const {
    return state_->held_bytes();
}

}  // namespace korumi
