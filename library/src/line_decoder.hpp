// line_decoder: the decoder's core, one stored line at a time. It holds the state that
// runs across lines - the position in flag_a, the flag line above, the 17-line window -
// and takes the bytes of flag_b and of the pixel data from runs its caller hands it, so
// that the decoder of files and the stream decoder run the very same code. A line is
// built in two steps, each of which can say beforehand how many bytes it takes:
//
//   flag_b_wanted()  bytes of flag_b the next line's flags take (its set bits of flag_a)
//   build_flags()    the line's true flags: each set bit takes the next flag_b byte, and
//                    every line but the first is XORed with the flags of the line above
//   pixels_wanted()  bytes of pixel data those flags take (2 for each flag 0)
//   build_pixels()   the line's units: flag 0 takes the next unit of the pixel data,
//                    flags 1 to 15 copy the unit dx units left and dy lines up
#pragma once

#include <cstdint>
#include <optional>

#include "byte_run.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"
#include "korumi/platform.hpp"
#include "line_window.hpp"

namespace korumi {

class LineDecoder {
public:
    // `flag_a` must hold a bit for every flag byte of the picture (plan_decoding checks
    // that); it stays the caller's and must outlive the decoder.
    LineDecoder(const LineGeometry& geometry, const std::uint8_t* flag_a)
        : geometry_(geometry), flag_a_(flag_a), stored_units_(geometry.unit_width) {}

    // The window and the flag lines, zeros; out_of_memory when the platform refuses them.
    Result allocate(Platform& platform);

    std::uint32_t flag_b_wanted() const;
    // Takes from `flag_b`; inconsistent_mag when it holds fewer bytes than wanted.
    Result build_flags(ByteRun& flag_b);
    std::uint32_t pixels_wanted() const;
    // Takes from `pixels`; inconsistent_mag when it holds fewer bytes than wanted. The
    // finished line is line() from then on.
    Result build_pixels(ByteRun& pixels);

    Result decode_line(ByteRun& flag_b, ByteRun& pixels) {
        KORUMI_TRY(build_flags(flag_b));
        return build_pixels(pixels);
    }

    // The line build_pixels finished last (stride bytes), until it is called again.
    const std::uint8_t* line() const { return window_->lines()[1]; }
    // Lines finished so far.
    std::uint32_t lines_done() const { return lines_done_; }

private:
    LineGeometry geometry_;
    const std::uint8_t* flag_a_;
    Block window_block_, flag_lines_;  // flag_lines_: this line's flags, then the line above's
    std::optional<LineWindow> window_;
    std::uint32_t flag_bit_ = 0;  // the next bit of flag_a, counted from its first byte's bit 7
    std::uint32_t lines_done_ = 0;
    // Units of flag 0 in the flag line: all of them while it holds the zeros it starts with.
    std::uint32_t stored_units_;
    // flag_b_wanted() for the next line once counted (the stream decoder asks before
    // build_flags does), no_count before.
    static constexpr std::uint32_t no_count = UINT32_MAX;
    mutable std::uint32_t flag_b_wanted_ = no_count;
};

}  // namespace korumi
