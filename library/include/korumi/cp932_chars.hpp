// Where the characters of a CP932 (Shift-JIS) text begin, as the header texts of a MAG file
// need it: a text is cut to its field between two characters, never inside one. Only the
// lead-byte rule of the code page, no conversion (the text module, text/, converts; its
// cp932_is_lead and cp932_char_size are these).
#pragma once

#include <cstddef>
#include <string_view>

namespace korumi {

// A CP932 lead byte (0x81-0x9F, 0xE0-0xFC): the first byte of a double-byte character.
inline constexpr bool cp932_is_lead(unsigned char byte) {
    return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Bytes of the CP932 character that starts `rest`: 2 for a lead byte with a byte after it,
// otherwise 1 (0 when `rest` is empty).
inline constexpr std::size_t cp932_char_size(std::string_view rest) {
    if (rest.empty()) return 0;
    return cp932_is_lead(static_cast<unsigned char>(rest[0])) && rest.size() >= 2 ? 2 : 1;
}

// The longest start of `cp932` of at most `max_bytes` bytes that ends between two
// characters: all of it when it fits.
inline constexpr std::string_view cp932_whole_prefix(std::string_view cp932,
                                                     std::size_t max_bytes) {
    std::size_t end = 0;
    while (end < cp932.size()) {
        const std::size_t next = end + cp932_char_size(cp932.substr(end));
        if (next > max_bytes) break;
        end = next;
    }
    return cp932.substr(0, end);
}

}  // namespace korumi
