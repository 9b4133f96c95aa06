#include "section_reader.hpp"

#include <algorithm>
#include <limits>

namespace korumi {

Result SectionReader::read_whole(File& mag) {
    if (by_line_) return {};
    return fill(mag, position_, size_);
}

Result SectionReader::start_line(File& mag) {
    if (!by_line_) return {};
    const std::uint32_t left = size_ - consumed_ - cursor_;
    const std::uint32_t held = available_ - cursor_;
    // A block that came back short met the end of the file: reading again gives no more.
    if (held >= std::min(line_bytes_, left) || (short_read_ && consumed_ + available_ < size_)) {
        return {};
    }
    consumed_ += cursor_;
    cursor_ = 0;
    return fill(mag, position_ + consumed_, std::min(block_.size(), left));
}

// A section that starts beyond 32-bit file positions holds nothing the platform can read.
Result SectionReader::fill(File& mag, std::uint64_t at, std::uint32_t want) {
    available_ = 0;
    if (want == 0 || at > std::numeric_limits<std::uint32_t>::max()) return {};
    if (!mag.seek(static_cast<std::uint32_t>(at))) return {Error::seek_error, mag.error()};
    const std::int32_t got = mag.read(block_.data(), std::min(want, block_.size()));
    if (got < 0) return {Error::read_error, mag.error()};
    available_ = static_cast<std::uint32_t>(got);
    short_read_ = available_ < std::min(want, block_.size());
    return {};
}

}  // namespace korumi
