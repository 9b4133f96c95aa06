/*
 * Splits the picture's flag bytes into flag_a, built in memory, and flag_b, which goes to memory
 * or to a file. flag_packing picks the mode by flag_file; both modes hand the lines to pack_line
 * from the top down. They share one FlagABuilder, whose bit position carries over, so a skipped or
 * reordered line would shift all later bits. The lines read are not changed by the XOR, so each
 * can serve as the line above the next.
 */
#include "flag_packing.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korumi {

namespace {

// The byte with its bits in the opposite order: flag_a is packed from bit 7 down.
constexpr std::array<std::uint8_t, 256> reversed_bytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        unsigned r = 0;
        // Bit i moves to bit 7 - i: 0x03 becomes 0xC0.
        for (int i = 0; i < 8; ++i) r |= ((b >> i) & 1u) << (7 - i);
        table[b] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

}  // namespace

void FlagABuilder::push16(std::uint32_t set) {
    if (set != 0) {
        // The sixteen bits in pushing order from bit 23 down, shifted to the bit position.
        const std::uint32_t ordered = static_cast<std::uint32_t>(reversed_bytes[set & 0xFF]) << 8 |
                                      reversed_bytes[(set >> 8) & 0xFF];
        // With index_ % 8 = 3 and only bit 0 set, ordered is 0x8000 and placed 0x100000, so at[0]
        // gets 0x10, the same bit push would set.
        const std::uint32_t placed = ordered << (8 - index_ % 8);
        std::uint8_t* at = bits_ + index_ / 8;
        // Only bytes that receive a set bit are touched, so nothing past flag_a is written.
        for (int i = 0; i < 3; ++i) {
            const auto byte = static_cast<std::uint8_t>(placed >> (16 - 8 * i));
            if (byte != 0) at[i] |= byte;
        }
    }
    // The position moves on for clear bits too, since the block already holds zeros there.
    index_ += 16;
}

std::uint32_t pack_line(const std::uint8_t* line, const std::uint8_t* above,
                        std::uint32_t flag_width, FlagABuilder& flag_a, std::uint8_t* flag_b) {
    std::uint32_t count = 0;
    std::uint32_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= flag_width; k += 16) {
        __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
        if (above)
            c = _mm_xor_si128(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + k)));
        // The compare marks the zero bytes, so the mask is inverted; the & drops the upper sixteen
        // ones, which would otherwise index past bytes[15] below.
        const auto non_zero = static_cast<std::uint32_t>(
            ~_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_setzero_si128())) & 0xFFFF);
        flag_a.push16(non_zero);
        if (non_zero == 0) continue;
        alignas(16) std::uint8_t bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), c);
        // Lowest bit first keeps the bytes in line order: 0b10100 appends bytes[2], then bytes[4].
        for (std::uint32_t bits = non_zero; bits != 0; bits &= bits - 1) {
            flag_b[count++] = bytes[__builtin_ctz(bits)];
        }
    }
#endif
    for (; k < flag_width; ++k) {
        const std::uint8_t c = above ? static_cast<std::uint8_t>(line[k] ^ above[k]) : line[k];
        flag_a.push(c != 0);
        if (c != 0) flag_b[count++] = c;
    }
    return count;
}

namespace {

Result pack_in_memory(const EncodePlan& plan, PackingInputs& io, FlagABuilder& flag_a) {
    const std::uint32_t flag_width = plan.geometry.flag_width;
    const std::uint8_t* above = nullptr;
    for (std::uint32_t y = 0; y < plan.height; ++y) {
        const std::uint8_t* line = io.flags.data() + std::size_t{y} * flag_width;
        io.flag_b_size +=
            pack_line(line, above, flag_width, flag_a, io.flag_b.data() + io.flag_b_size);
        above = line;
    }
    // The padding byte needs room in the block beyond the last non-zero byte.
    if (io.flag_b_size % 2 != 0) io.flag_b.data()[io.flag_b_size++] = 0;
    return {};
}

// The flag block holds the line above first, then as many whole lines as fit after it;
// each such run of lines is read with one read and its flag_b bytes written with one
// write.
Result pack_from_file(const EncodePlan& plan, PackingInputs& io, FlagABuilder& flag_a) {
    const std::uint32_t flag_width = plan.geometry.flag_width;
    // A block of 1000 bytes with lines of 160 gives runs of 5 lines. It has to hold at least two
    // lines, the one above and one read.
    const std::uint32_t run_lines =
        std::max<std::uint32_t>(1, (io.flags.size() - flag_width) / flag_width);
    std::uint8_t* above = io.flags.data();
    std::uint8_t* lines = above + flag_width;
    for (std::uint32_t y = 0; y < plan.height;) {
        const std::uint32_t n = std::min(run_lines, plan.height - y);
        if (io.flag_file->read(lines, n * flag_width) < 0)
            return {Error::read_error, io.flag_file->error()};
        // Starts again for every run, as the flag_b block is refilled from its beginning after
        // each write.
        std::uint32_t count = 0;
        for (std::uint32_t i = 0; i < n; ++i, ++y) {
            const std::uint8_t* line = lines + std::size_t{i} * flag_width;
            const std::uint8_t* line_above =
                y == 0 ? nullptr : (i == 0 ? above : line - flag_width);
            count += pack_line(line, line_above, flag_width, flag_a, io.flag_b.data() + count);
        }
        if (io.flag_b_file->write(io.flag_b.data(), count) < 0)
            return {Error::temp_write_error, io.flag_b_file->error()};
        io.flag_b_size += count;
        // Has to come before the next read, which overwrites the run's last line.
        std::memcpy(above, lines + std::size_t{n - 1} * flag_width, flag_width);
    }
    // Padded once after the last run: an odd count within a single run must not leave a gap in
    // flag_b.
    if (io.flag_b_size % 2 != 0) {
        const std::uint8_t pad = 0;
        if (io.flag_b_file->write(&pad, 1) < 0)
            return {Error::temp_write_error, io.flag_b_file->error()};
        ++io.flag_b_size;
    }
    return {};
}

}  // namespace

Result flag_packing(const EncodePlan& plan, PackingInputs& io) {
    io.flag_b_size = 0;
    FlagABuilder flag_a(io.flag_a.data());
    // The file mode uses flag_b_file unchecked, so both files have to be given together.
    return io.flag_file ? pack_from_file(plan, io, flag_a) : pack_in_memory(plan, io, flag_a);
}

}  // namespace korumi
