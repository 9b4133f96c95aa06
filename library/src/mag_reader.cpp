/*
 * Finds the header behind a MAG file's variable-length comment and gathers the facts that describe
 * the file. locate_mag_header checks the magic, scans for the comment's end and reads the header,
 * reusing one block for all three steps. The steps depend on the file position each leaves behind,
 * so their order matters. read_mag_info opens a source through read_source, runs that search and
 * derives section sizes and decodability from the header.
 */
#include "mag_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "decode_plan.hpp"
#include "korumi/mag_info.hpp"
#include "source_file.hpp"

namespace korumi {

namespace {

// The header's 32 bytes must still lie at 32-bit file positions, so the scan for the
// comment's end gives up where they no longer could: a file whose comment never ends is
// refused after 4 GiB, not read to its end.
constexpr std::uint64_t max_header_pos =
    std::numeric_limits<std::uint32_t>::max() - mag_header_size;

std::string text_of(const std::uint8_t* bytes, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

// A full read leaves the file at offset 30, where find_comment_end starts without seeking.
Result check_magic(File& mag, std::uint8_t* block, PreambleTexts* texts) {
    const std::int32_t got = mag.read(block, comment_offset);
    if (got < 0) return {Error::read_error, mag.error()};
    if (got < static_cast<std::int32_t>(magic_size) ||
        std::memcmp(block, mag_magic.data(), magic_size) != 0) {
        return Error::not_a_mag;
    }
    if (texts) {
        const auto have = static_cast<std::size_t>(got);
        const std::size_t user_start = magic_size + machine_code_size;
        // The min and max keep both lengths from wrapping when the file ends inside these fields.
        // The user name runs up to offset 30, so it includes the separating spaces.
        texts->machine_code = text_of(block + magic_size, std::min(have, user_start) - magic_size);
        texts->user_name = text_of(block + user_start, std::max(have, user_start) - user_start);
    }
    return {};
}

// `bytes` null: `size` zeros.
void keep_comment(PreambleTexts* texts, const std::uint8_t* bytes, std::size_t size) {
    if (!texts) return;
    // The full length is counted even after the kept text has reached comment_keep.
    texts->comment_size += size;
    const std::size_t room = comment_keep - std::min(comment_keep, texts->comment.size());
    if (bytes)
        texts->comment.append(reinterpret_cast<const char*>(bytes), std::min(size, room));
    else
        texts->comment.append(std::min(size, room), '\0');
}

// Reads on from offset 30 in blocks (a small one first) until the first 0x1A; the comment
// may be of any length that leaves the header addressable.
Result find_comment_end(File& mag, std::uint8_t* block, std::uint64_t& header_pos,
                        PreambleTexts* texts) {
    std::uint64_t position = comment_offset;
    for (;;) {
        // A hole in a sparse file holds only zeros, so the scan goes on after it.
        const std::int64_t data = mag.next_data(position);
        // This limit also makes the narrowing to 32 bits in the seek below lossless.
        if (data < 0 || static_cast<std::uint64_t>(data) > max_header_pos)
            return Error::no_comment_end;
        if (static_cast<std::uint64_t>(data) > position) {
            // Skipped zeros belong to the comment, so they are counted and kept like bytes that
            // were read.
            keep_comment(texts, nullptr,
                         static_cast<std::size_t>(static_cast<std::uint64_t>(data) - position));
            position = static_cast<std::uint64_t>(data);
            if (!mag.seek(static_cast<std::uint32_t>(position)))
                return {Error::seek_error, mag.error()};
        }
        const std::int32_t got =
            mag.read(block, position == comment_offset ? comment_scan_first : comment_scan_block);
        if (got < 0) return {Error::read_error, mag.error()};
        if (got == 0) return Error::no_comment_end;
        const std::uint8_t* end = block + got;
        const std::uint8_t* found = static_cast<const std::uint8_t*>(
            std::memchr(block, comment_end, static_cast<std::size_t>(got)));
        // Without an end byte the whole block is comment, and found == end tells the loop to go
        // on.
        if (!found) found = end;
        keep_comment(texts, block, static_cast<std::size_t>(found - block));
        if (found != end) {
            // An end byte right at offset 30 gives 30 + 0 + 1 = 31, the first byte of the header.
            header_pos = position + static_cast<std::uint64_t>(found - block) + 1;
            return {};
        }
        position += static_cast<std::uint32_t>(got);
        if (position > max_header_pos) return Error::no_comment_end;
    }
}

}  // namespace

Result locate_mag_header(File& mag, MagLocation& location, PreambleTexts* texts) {
    std::vector<std::uint8_t> block(comment_scan_block);
    KORUMI_TRY(check_magic(mag, block.data(), texts));
    std::uint64_t header_pos = 0;
    KORUMI_TRY(find_comment_end(mag, block.data(), header_pos, texts));
    // The scan limits only where a block starts, so an end byte late in the last block can still
    // put the header past the limit. The cast below needs this check.
    if (header_pos > max_header_pos) return Error::too_large;
    location.header_pos = static_cast<std::uint32_t>(header_pos);
    // The scan reads whole blocks and has usually gone past the header's start, so the file is
    // moved back.
    if (!mag.seek(location.header_pos)) return {Error::seek_error, mag.error()};
    const std::int32_t got = mag.read(block.data(), mag_header_size);
    if (got < 0) return {Error::read_error, mag.error()};
    if (got < static_cast<std::int32_t>(mag_header_size)) return Error::short_mag_header;
    location.header = MagHeader::from_bytes(block.data());
    return {};
}

static Result read_mag_info(File& mag, MagInfo& info) {
    if (!mag.is_regular()) return Error::source_not_a_file;
    MagLocation location;
    PreambleTexts texts;
    KORUMI_TRY(locate_mag_header(mag, location, &texts));
    // Cleared only once the header is found: a failure above leaves the caller's info untouched.
    info = {};
    info.header = location.header;
    info.header_pos = location.header_pos;
    info.machine_code = std::move(texts.machine_code);
    info.user_name = std::move(texts.user_name);
    info.comment = std::move(texts.comment);
    info.comment_size = texts.comment_size;
    const MagHeader& h = info.header;
    // The offsets are unsigned, so their order is checked before subtracting; otherwise both sizes
    // keep their defaults. For example, offsets 80 and 200 give a palette of 48 bytes and a flag_a
    // of 120.
    info.sections_consistent =
        h.flag_a_offset >= mag_header_size && h.flag_b_offset >= h.flag_a_offset;
    if (info.sections_consistent) {
        info.palette_size = h.flag_a_offset - static_cast<std::uint32_t>(mag_header_size);
        info.flag_a_size = h.flag_b_offset - h.flag_a_offset;
    }
    info.bmp_size = decoded_bmp_size(h);
    DecodePlan plan;
    // A failed plan is recorded here as a fact about the file; the call itself still succeeds.
    info.decodable = plan_decoding(h, plan);
    const std::int64_t size = mag.size();
    // A size that cannot be determined is reported as 0, not as an error.
    info.file_size = size < 0 ? 0 : static_cast<std::uint64_t>(size);
    return {};
}

Result read_mag_info(const std::string& mag_path, MagInfo& info, Platform* platform) {
    return read_source(mag_path, platform, [&](File& mag) { return read_mag_info(mag, info); });
}

Result read_mag_info(const InputSource& source, MagInfo& info, Platform* platform) {
    return read_source(source, platform, [&](File& mag) { return read_mag_info(mag, info); });
}

}  // namespace korumi
