#include "line_decoder.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace korumi {

namespace {

// The index of the lowest byte of `word` (in memory order) that is not 0; `word` is not 0.
std::uint32_t first_set_byte(std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        return static_cast<std::uint32_t>(std::countr_zero(word)) / 8;
    } else {
        return static_cast<std::uint32_t>(std::countl_zero(word)) / 8;
    }
}

unsigned flag_bit(const std::uint8_t* flag_a, std::uint32_t bit) {
    return (unsigned{flag_a[bit / 8]} >> (7 - bit % 8)) & 1u;
}

constexpr std::array<std::uint8_t, 256> bits_in_byte = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned i = 0; i < 8; ++i)
            table[b] = static_cast<std::uint8_t>(table[b] + ((b >> i) & 1));
    return table;
}();

// Set bits of flag_a from bit `first` on, `count` of them: whole bytes at a time.
std::uint32_t count_bits(const std::uint8_t* flag_a, std::uint32_t first, std::uint32_t count) {
    std::uint32_t bits = 0, at = first;
    const std::uint32_t end = first + count;
    for (; at < end && at % 8 != 0; ++at) bits += flag_bit(flag_a, at);
    for (; at + 8 <= end; at += 8) bits += bits_in_byte[flag_a[at / 8]];
    for (; at < end; ++at) bits += flag_bit(flag_a, at);
    return bits;
}

// Units of flag 0 among the two of every flag byte.
constexpr std::array<std::uint8_t, 256> stored_in_byte = [] {
    std::array<std::uint8_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b)
        table[b] = static_cast<std::uint8_t>(((b >> 4) == 0 ? 1 : 0) + ((b & 0x0F) == 0 ? 1 : 0));
    return table;
}();

// The zero nibbles of `size` bytes: eight bytes at a time, each nibble folded to its
// lowest bit and the bits summed by a multiplication.
std::uint32_t zero_nibbles(const std::uint8_t* bytes, std::uint32_t size) {
    std::uint32_t zeros = 0, x = 0;
    for (; x + 8 <= size; x += 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes + x, 8);
        w |= w >> 1;
        w |= w >> 2;
        const std::uint64_t ones = 0x0101010101010101ull;
        const std::uint64_t set = (w & ones) + ((w >> 4) & ones);  // 0 to 2 a byte
        zeros += 16 - static_cast<std::uint32_t>((set * ones) >> 56);
    }
    for (; x < size; ++x) zeros += stored_in_byte[bytes[x]];
    return zeros;
}

// A source left of the line's first unit lies at the end of the line above that one;
// with 2 units a line, 4 to the left is two lines up.
const std::uint8_t* near_left_edge(const std::uint8_t* const* lines, unsigned n, std::uint32_t u,
                                   std::uint32_t units) {
    const CopyPosition p = position_table[n];
    if (u >= p.dx) return lines[p.dy] + 2 * std::size_t{u - p.dx};
    const std::uint32_t borrow = (p.dx - u + units - 1) / units;
    return lines[p.dy + borrow] + 2 * std::size_t{u + borrow * units - p.dx};
}

}  // namespace

Result LineDecoder::allocate(Platform& platform) {
    window_block_ = Block::allocate(platform, window_lines * geometry_.stride);
    flag_lines_ = Block::allocate(platform, 2 * geometry_.flag_width);
    if (!window_block_ || !flag_lines_) return Error::out_of_memory;
    window_.emplace(window_block_.data(), geometry_.stride);
    return {};
}

std::uint32_t LineDecoder::flag_b_wanted() const {
    if (flag_b_wanted_ == no_count)
        flag_b_wanted_ = count_bits(flag_a_, flag_bit_, geometry_.flag_width);
    return flag_b_wanted_;
}

// Every line is XORed with the true flags of the line above; above the first line they
// are the zeros the flag lines start with. The bytes of flag_b are counted first, so that
// the loop takes them without a check; eight flag bytes whose bits of flag_a are all
// clear are the line above's as they stand.
Result LineDecoder::build_flags(ByteRun& flag_b) {
    const std::uint32_t width = geometry_.flag_width;
    const std::uint32_t wanted = flag_b_wanted();
    if (flag_b.size < wanted) return Error::inconsistent_mag;
    std::uint8_t* const line = flag_lines_.data();
    const std::uint8_t* const previous = line + width;
    const std::uint8_t* const flag_a = flag_a_;
    const std::uint32_t first_bit = flag_bit_;
    const std::uint8_t* const bytes = flag_b.data;
    std::uint32_t taken = 0;
    std::uint32_t x = 0;
    // Eight flag bytes are the line above's, then each whose bit is set takes the next
    // byte of flag_b, from the group's first (bit 7) on. The bits counted are the bytes
    // wanted, so every read lies inside them.
    for (; x + 8 <= width; x += 8) {
        const std::uint32_t bit = first_bit + x;
        const unsigned shift = bit % 8;
        const std::uint8_t* at = flag_a + bit / 8;
        // A shifted group reaches into the next byte, which holds bits of this line.
        auto group =
            static_cast<std::uint8_t>(shift == 0 ? at[0] : (at[0] << shift | at[1] >> (8 - shift)));
        std::memcpy(line + x, previous + x, 8);
        while (group != 0) {
            const auto j = static_cast<std::uint32_t>(std::countl_zero(group));
            group = static_cast<std::uint8_t>(group ^ (0x80u >> j));
            line[x + j] = static_cast<std::uint8_t>(line[x + j] ^ bytes[taken++]);
        }
    }
    for (; x < width; ++x) {
        line[x] = previous[x];
        if (flag_bit(flag_a, first_bit + x))
            line[x] = static_cast<std::uint8_t>(line[x] ^ bytes[taken++]);
    }
    flag_bit_ = first_bit + width;
    flag_b_wanted_ = no_count;
    flag_b.data += wanted;
    flag_b.size -= wanted;
    stored_units_ = zero_nibbles(line, width);
    std::memcpy(line + width, line, width);
    return {};
}

std::uint32_t LineDecoder::pixels_wanted() const {
    return 2 * stored_units_;
}

namespace {

// Where the units of one line come from: flag 0 takes the next unit of the pixel data,
// flag n the unit dx units left and dy lines up (for dy 0 a unit this line has just
// written). Every source is a base plus the byte `at` of the unit: for flag n the line dy
// up less 2 * dx, for flag 0 the next stored unit less `at`, which moves back 2 bytes
// with every unit that is copied instead. Addresses are reckoned as integers, since a
// base may lie before the line it is reckoned from.
class UnitSources {
public:
    // `stored`: the unit of the pixel data that the unit at byte `at` would take.
    UnitSources(const std::uint8_t* const* lines, std::uint8_t* line, const std::uint8_t* stored,
                std::size_t at)
        : line_(line), stored_base_(address(stored) - at) {
        for (std::uint32_t n = 0; n < 16; ++n) {  // flag 0's entry is never used
            base_[n] =
                address(lines[position_table[n].dy]) - 2 * std::uintptr_t{position_table[n].dx};
        }
    }

    // The unit at byte `at` from flag n: the base of flag n or of the stored units.
    [[gnu::always_inline]] void unit(std::size_t at, unsigned n) {
        const std::uintptr_t copy = base_[n];
        const std::uintptr_t stored = 0 - std::uintptr_t{n == 0};  // all ones for flag 0
        const std::uintptr_t base = copy ^ ((copy ^ stored_base_) & stored);
        std::memcpy(line_ + at, bytes_at(base + at), 2);
        stored_base_ -= 2 * std::uintptr_t{n != 0};
    }

    // The two units of one flag byte at byte `at`, each chosen without a branch (flag
    // bytes of one flag and of two alternate with no order a predictor could learn);
    // only flag 1 twice, the unit just written repeated, is one 4-byte store, so that the
    // second unit does not wait for the first. Kept inline: a call for every flag byte
    // costs more than the copies themselves.
    [[gnu::always_inline]] void pair(std::size_t at, std::uint8_t flags) {
        if (flags == 0x11u) {
            std::uint16_t unit;
            std::memcpy(&unit, line_ + at - 2, 2);
            const std::uint32_t both = unit * 0x00010001u;
            std::memcpy(line_ + at, &both, 4);
            stored_base_ -= 4;
            return;
        }
        unit(at, flags >> 4);
        unit(at + 2, flags & 0x0Fu);
    }

    // `bytes` bytes (a multiple of 4) from byte `at` on, every unit of flag n: a copy of
    // the stored units or of the line dy lines up, which never overlaps this line, or for
    // the copies from this line (dy 0) the 2, 4 or 8 bytes right before repeated.
    void run(std::size_t at, unsigned n, std::size_t bytes) {
        std::uint8_t* to = line_ + at;
        if (n == 0) {
            std::memcpy(to, bytes_at(stored_base_ + at), bytes);
            return;
        }
        stored_base_ -= bytes;
        if (n <= 3) {
            repeat(to, 2 * std::size_t{position_table[n].dx}, bytes);
        } else {
            std::memcpy(to, bytes_at(base_[n] + at), bytes);
        }
    }

private:
    static std::uintptr_t address(const std::uint8_t* p) {
        return reinterpret_cast<std::uintptr_t>(p);
    }
    static const std::uint8_t* bytes_at(std::uintptr_t a) {
        return reinterpret_cast<const std::uint8_t*>(a);
    }

    // `bytes` bytes (a multiple of 4) that repeat the `period` bytes (2, 4 or 8) right
    // before them: 8-byte words, each starting a whole number of periods on.
    static void repeat(std::uint8_t* to, std::size_t period, std::size_t bytes) {
        std::uint64_t word;
        if (period == 2) {
            std::uint16_t unit;
            std::memcpy(&unit, to - 2, 2);
            word = unit * 0x0001000100010001ull;
        } else if (period == 4) {
            std::uint32_t pair;
            std::memcpy(&pair, to - 4, 4);
            word = pair * 0x0000000100000001ull;
        } else {
            std::memcpy(&word, to - 8, 8);
        }
        std::size_t x = 0;
        for (; x + 8 <= bytes; x += 8) std::memcpy(to + x, &word, 8);
        if (x < bytes) std::memcpy(to + x, &word, 4);
    }

    std::uint8_t* line_;
    std::uintptr_t stored_base_;
    std::uintptr_t base_[16];
};

// Whether four flag bytes are one flag eight times over.
inline bool one_flag(const std::uint8_t* flags) {
    std::uint32_t four;
    std::memcpy(&four, flags, 4);
    const std::uint32_t pair = four & 0xFF;
    return four == pair * 0x01010101u && (pair >> 4) == (pair & 0x0F);
}

// Flag bytes from `x` on, up to `width`, equal to flags[x]: eight at a time, the first
// that differs found from the lowest differing byte of the word.
std::uint32_t same_bytes(const std::uint8_t* flags, std::uint32_t x, std::uint32_t width) {
    const std::uint64_t all = flags[x] * 0x0101010101010101ull;
    std::uint32_t end = x;
    for (; end + 8 <= width; end += 8) {
        std::uint64_t word;
        std::memcpy(&word, flags + end, 8);
        if (const std::uint64_t differ = word ^ all; differ != 0) {
            return end - x + first_set_byte(differ);
        }
    }
    while (end < width && flags[end] == flags[x]) ++end;
    return end - x;
}

}  // namespace

// The first units may reach back into the lines above, as if the window were one run of
// units; lines above the picture are zeros. From the fifth unit on every source lies in
// the line dy lines up, and the line goes four flag bytes at a time: when all eight units
// have one flag, the run of that flag byte as far as it goes is one copy or one repeat,
// any other group a flag byte at a time.
Result LineDecoder::build_pixels(ByteRun& pixels) {
    const std::uint32_t wanted = pixels_wanted();
    if (pixels.size < wanted) return Error::inconsistent_mag;
    const std::uint32_t units = geometry_.unit_width;
    const std::uint32_t width = geometry_.flag_width;
    const std::uint8_t* const flags = flag_lines_.data();
    const std::uint8_t* const* lines = window_->lines();
    std::uint8_t* const line = window_->current();
    const std::uint8_t* stored = pixels.data;

    const std::uint32_t head = std::min<std::uint32_t>(units, 4);
    for (std::uint32_t u = 0; u < head; ++u) {
        const unsigned n = u % 2 == 0 ? flags[u / 2] >> 4 : flags[u / 2] & 0x0F;
        const std::uint8_t* source = n == 0 ? stored : near_left_edge(lines, n, u, units);
        if (n == 0) stored += 2;
        std::memcpy(line + 2 * std::size_t{u}, source, 2);
    }
    if (units > head) {
        std::uint32_t x = head / 2;
        UnitSources sources(lines, line, stored, 4 * std::size_t{x});
        while (x + 4 <= width) {
            const std::size_t at = 4 * std::size_t{x};
            if (one_flag(flags + x)) {
                const std::uint32_t run = same_bytes(flags, x, width);
                sources.run(at, flags[x] & 0x0F, 4 * std::size_t{run});
                x += run;
                continue;
            }
            for (std::size_t k = 0; k < 4; ++k) sources.pair(at + 4 * k, flags[x + k]);
            x += 4;
        }
        for (; x < width; ++x) sources.pair(4 * std::size_t{x}, flags[x]);
    }
    pixels.data += wanted;
    pixels.size -= wanted;
    window_->advance();
    ++lines_done_;
    return {};
}

}  // namespace korumi
