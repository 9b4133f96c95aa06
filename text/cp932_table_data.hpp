// The CP932 tables that cp932_table_gen writes (into cp932_table_data.cpp of the build
// tree) from iconv's CP932 on the build host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace korumi::text::cp932_table {

// No character: an entry of `single_byte`.
inline constexpr std::int32_t none = -1;

// The character of each single byte, or `none` (for the lead bytes among others).
extern const std::int32_t single_byte[256];

// A double-byte character: lead byte * 256 + trail byte, and its code point.
struct DoubleByte {
    std::uint16_t code;
    std::uint16_t unicode;
};
// Every double-byte code that CP932 maps, ordered by code.
extern const DoubleByte double_byte[];
extern const std::size_t double_byte_count;

// What a code point becomes: `size` bytes of `code` (one byte, or lead * 256 + trail);
// a size of 0 for the few characters iconv drops without a trace.
struct Encoding {
    std::uint32_t unicode;
    std::uint16_t code;
    std::uint8_t size;
};
// Every code point with a CP932 form, ordered by code point.
extern const Encoding encoding[];
extern const std::size_t encoding_count;

}  // namespace korumi::text::cp932_table
