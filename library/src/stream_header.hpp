// stream_header: finding the MagHeader in bytes that arrive in pieces, by the rules
// locate_mag_header applies to a file: the magic "MAKI02  " at offset 0, the comment from
// offset 30 up to its first 0x1A, then the 32 bytes of the header right after it. Nothing
// before the header is kept.
#pragma once

#include <array>
#include <cstdint>

#include "byte_run.hpp"
#include "korumi/error.hpp"
#include "korumi/mag_format.hpp"

namespace korumi {

class HeaderFinder {
public:
    // Takes bytes from the front of `bytes` until the header is complete (then leaves the
    // rest) or the bytes run out.
    //   not_a_mag        the first 8 bytes are not the magic
    //   no_comment_end   the comment runs on where the header could no longer be addressed
    //   too_large        the header would start beyond 32-bit file positions
    Result take(ByteRun& bytes);

    bool found() const { return stage_ == Stage::found; }
    // Once found: the header's position (one past the comment's 0x1A) and its bytes.
    std::uint32_t header_pos() const { return header_pos_; }
    const std::array<std::uint8_t, mag_header_size>& header_bytes() const { return header_; }
    // What a file that ends before the header is complete is refused for: not_a_mag,
    // no_comment_end or short_mag_header.
    Result cut_short() const;

private:
    enum class Stage { magic, names, comment, header, found };

    Stage stage_ = Stage::magic;
    std::uint64_t position_ = 0;  // bytes taken so far
    std::uint32_t header_pos_ = 0;
    std::array<std::uint8_t, mag_header_size> header_{};
};

}  // namespace korumi
