/*
 * Runs a small state machine over the stream: each stage takes what it needs from the front of the
 * piece, and the loop goes on with the rest in the next stage. The stage and the count of bytes
 * taken outlive a call, so a piece may end anywhere, even inside the magic or the header.
 */
#include "stream_header.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

namespace korumi {

namespace {

// As locate_mag_header: the header's 32 bytes must lie at 32-bit file positions.
constexpr std::uint64_t max_header_pos =
    std::numeric_limits<std::uint32_t>::max() - mag_header_size;

// Moves `bytes` on by n, returning where they started.
const std::uint8_t* advance(ByteRun& bytes, std::uint32_t n) {
    const std::uint8_t* start = bytes.data;
    bytes.data += n;
    bytes.size -= n;
    return start;
}

}  // namespace

Result HeaderFinder::take(ByteRun& bytes) {
    while (bytes.size > 0 && stage_ != Stage::found) {
        switch (stage_) {
            case Stage::magic: {
                const auto n = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(bytes.size, magic_size - position_));
                // Only the part of the magic this piece reaches is compared, so a wrong byte is
                // refused at once. Pieces of 3 and 5 bytes check offsets 0-2, then 3-7.
                if (std::memcmp(bytes.data, mag_magic.data() + position_, n) != 0)
                    return Error::not_a_mag;
                advance(bytes, n);
                position_ += n;
                if (position_ == magic_size) stage_ = Stage::names;
                break;
            }
            case Stage::names: {
                // The machine code and the user name: a 0x1A there does not end the comment.
                const auto n = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(bytes.size, comment_offset - position_));
                advance(bytes, n);
                position_ += n;
                if (position_ == comment_offset) stage_ = Stage::comment;
                break;
            }
            case Stage::comment: {
                const void* end = std::memchr(bytes.data, comment_end, bytes.size);
                if (!end) {
                    // Counted before advance, which sets bytes.size to 0.
                    position_ += bytes.size;
                    advance(bytes, bytes.size);
                    break;
                }
                const auto n =
                    static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(end) - bytes.data);
                // The 0x1A is taken too: found at offset 40, it leaves position_ at 41, the
                // header's first byte.
                advance(bytes, n + 1);
                position_ += n + 1;
                // Must come before the cast, which would wrap a larger position.
                if (position_ > max_header_pos) return Error::too_large;
                header_pos_ = static_cast<std::uint32_t>(position_);
                stage_ = Stage::header;
                break;
            }
            case Stage::header: {
                const std::uint64_t have = position_ - header_pos_;
                const auto n = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(bytes.size, mag_header_size - have));
                // advance returns the old front, so the copy reads the bytes just taken.
                std::memcpy(header_.data() + have, advance(bytes, n), n);
                position_ += n;
                if (position_ - header_pos_ == mag_header_size) stage_ = Stage::found;
                break;
            }
            case Stage::found:
                break;
        }
    }
    // The end mark has not come, and any later one would put the header out of reach.
    if (stage_ == Stage::comment && position_ > max_header_pos) return Error::no_comment_end;
    return {};
}

// The stage alone decides: an empty stream is still in magic, so it gives not_a_mag.
Result HeaderFinder::cut_short() const {
    switch (stage_) {
        case Stage::magic:
            return Error::not_a_mag;
        case Stage::names:
        case Stage::comment:
            return Error::no_comment_end;
        case Stage::header:
            return Error::short_mag_header;
        case Stage::found:
            break;
    }
    return {};
}

}  // namespace korumi
