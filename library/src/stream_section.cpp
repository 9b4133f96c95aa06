#include "stream_section.hpp"

#include <algorithm>
#include <cstring>

namespace korumi {

ByteRun StreamRange::part(std::uint64_t at, ByteRun bytes) const {
    const std::uint64_t from = std::max(at, start);
    const std::uint64_t to = std::min(at + bytes.size, end);
    if (from >= to) return {};
    return {bytes.data + (from - at), static_cast<std::uint32_t>(to - from)};
}

void HeldSection::reset(StreamRange range) {
    range_ = range;
    bytes_.assign(static_cast<std::size_t>(range.end - range.start), 0);
    have_ = 0;
}

// Bytes come in stream order, so the part of each offer continues what has arrived.
void HeldSection::accept(std::uint64_t at, ByteRun bytes) {
    const ByteRun in = range_.part(at, bytes);
    if (in.size == 0) return;
    std::memcpy(bytes_.data() + have_, in.data, in.size);
    have_ += in.size;
}

void QueuedSection::accept(std::uint64_t at, ByteRun bytes) {
    const ByteRun in = range_.part(at, bytes);
    if (in.size == 0) return;
    // The bytes taken go when they are at least half the queue: each byte moves at most
    // once on average.
    if (head_ > 0 && head_ >= bytes_.size() / 2) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), in.data, in.data + in.size);
}

ByteRun QueuedSection::ready() const {
    return {bytes_.data() + head_, static_cast<std::uint32_t>(bytes_.size() - head_)};
}

}  // namespace korumi
