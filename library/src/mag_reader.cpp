#include "mag_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <limits>

#include "korumi/mag_info.hpp"

namespace korumi {

namespace {

// The header's 32 bytes must still lie at 32-bit file positions.
constexpr std::uint64_t max_header_pos =
    std::numeric_limits<std::uint32_t>::max() - mag_header_size;

using ScanBlock = std::array<std::uint8_t, comment_scan_block>;

std::string text_of(const std::uint8_t* bytes, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes), size);
}

Result check_magic(File& mag, ScanBlock& block, PreambleTexts* texts) {
    const std::int32_t got = mag.read(block.data(), comment_offset);
    if (got < 0) return Error::read_error;
    if (got < static_cast<std::int32_t>(magic_size) ||
        std::memcmp(block.data(), mag_magic.data(), magic_size) != 0) {
        return Error::not_a_mag;
    }
    if (texts) {
        const auto have = static_cast<std::size_t>(got);
        const std::size_t user_start = magic_size + machine_code_size;
        texts->machine_code =
            text_of(block.data() + magic_size, std::min(have, user_start) - magic_size);
        texts->user_name =
            text_of(block.data() + user_start, std::max(have, user_start) - user_start);
    }
    return {};
}

// Reads on from offset 30 in blocks until the first 0x1A; the comment may be of any length.
Result find_comment_end(File& mag, ScanBlock& block, std::uint64_t& header_pos,
                        PreambleTexts* texts) {
    std::uint64_t position = comment_offset;
    for (;;) {
        const std::int32_t got = mag.read(block.data(), comment_scan_block);
        if (got < 0) return Error::read_error;
        if (got == 0) return Error::no_comment_end;
        const std::uint8_t* end = block.data() + got;
        const std::uint8_t* found =
            std::find(static_cast<const std::uint8_t*>(block.data()), end, comment_end);
        if (texts)
            texts->comment.append(reinterpret_cast<const char*>(block.data()),
                                  found - block.data());
        if (found != end) {
            header_pos = position + static_cast<std::uint64_t>(found - block.data()) + 1;
            return {};
        }
        position += static_cast<std::uint32_t>(got);
    }
}

}  // namespace

Result locate_mag_header(File& mag, MagLocation& location, PreambleTexts* texts) {
    ScanBlock block{};
    KORUMI_TRY(check_magic(mag, block, texts));
    std::uint64_t header_pos = 0;
    KORUMI_TRY(find_comment_end(mag, block, header_pos, texts));
    if (header_pos > max_header_pos) return Error::too_large;
    location.header_pos = static_cast<std::uint32_t>(header_pos);
    if (!mag.seek(location.header_pos)) return Error::seek_error;
    const std::int32_t got = mag.read(block.data(), mag_header_size);
    if (got < 0) return Error::read_error;
    if (got < static_cast<std::int32_t>(mag_header_size)) return Error::short_mag_header;
    location.header = MagHeader::from_bytes(block.data());
    return {};
}

Result read_mag_info(const std::string& mag_path, MagInfo& info, Platform* platform) {
    Platform own;
    Platform& use = platform ? *platform : own;
    File mag = File::open_read(use, mag_path);
    if (!mag) return Error::cannot_open_source;
    MagLocation location;
    PreambleTexts texts;
    KORUMI_TRY(locate_mag_header(mag, location, &texts));
    info = {};
    info.header = location.header;
    info.header_pos = location.header_pos;
    info.machine_code = std::move(texts.machine_code);
    info.user_name = std::move(texts.user_name);
    info.comment = std::move(texts.comment);
    std::error_code ignored;
    const auto size = std::filesystem::file_size(mag_path, ignored);
    info.file_size = ignored ? 0 : size;
    return {};
}

}  // namespace korumi
