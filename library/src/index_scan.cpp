/*
 * Judges rows by their highest index byte, and pictures by their rows: a row passes when its
 * highest index is below the colour count. highest_index takes 16 bytes at a time and leaves the
 * tail to highest_index_words, or hands it the whole row in a build without SSE2. Both walks over
 * a picture step by stride but scan only width bytes, so padding at a row's end never counts.
 */
#include "index_scan.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "korumi/translation.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korumi {
namespace {

constexpr std::uint64_t high_bits = 0x8080808080808080u;

// The higher of each pair of bytes of two words. Bit 7 of each byte of `low_ge` tells
// whether a's low seven bits are at least b's: (a | 0x80) - (b & 0x7F) never borrows
// from the next byte.
std::uint64_t byte_max(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t low_ge = (a | high_bits) - (b & ~high_bits);
    // Unequal top bits decide at once, equal ones leave it to low_ge. For a byte 0x90 against 0x85
    // the top bits match, and 0x90 - 0x05 = 0x8B has bit 7 set, so a is taken.
    const std::uint64_t a_ge = ((a & ~b) | (~(a ^ b) & low_ge)) & high_bits;
    // Each 0x80 becomes 0x01 and then 0xFF; no product exceeds its byte, so nothing carries into
    // the next.
    const std::uint64_t take_a = (a_ge >> 7) * 0xFF;
    return (a & take_a) | (b & ~take_a);
}

std::uint8_t highest_byte(std::uint64_t word) {
    std::uint8_t bytes[8];
    std::memcpy(bytes, &word, sizeof bytes);
    return *std::max_element(bytes, bytes + 8);
}

std::string not_in_palette(std::uint8_t index, std::uint32_t x, std::uint32_t y,
                           std::uint32_t colours) {
    if (colours == 0)
        return translated("index %u at x %u, y %u is not in the empty palette", unsigned{index},
                          unsigned{x}, unsigned{y});
    return translated("index %u at x %u, y %u is not in the %u-colour palette", unsigned{index},
                      unsigned{x}, unsigned{y}, unsigned{colours});
}

}  // namespace

std::uint8_t highest_index_words(const std::uint8_t* row, std::size_t count) {
    std::uint64_t most = 0;
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
        std::uint64_t word;
        std::memcpy(&word, row + x, sizeof word);
        most = byte_max(most, word);
    }
    // The order of the bytes in the word does not matter to a maximum. Below 8 bytes `most` is
    // still 0 and the loop after this does all the work.
    std::uint8_t out = highest_byte(most);
    for (; x < count; ++x) out = std::max(out, row[x]);
    return out;
}

#if defined(__SSE2__)

std::uint8_t highest_index(const std::uint8_t* row, std::size_t count) {
    __m128i most = _mm_setzero_si128();
    std::size_t x = 0;
    for (; x + 16 <= count; x += 16)
        most = _mm_max_epu8(most, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
    // Folds the upper half onto the lower four times (8, 4, 2, 1 bytes), until byte 0 holds the
    // maximum of all 16; the other bytes hold partial results, hence the mask.
    most = _mm_max_epu8(most, _mm_srli_si128(most, 8));
    most = _mm_max_epu8(most, _mm_srli_si128(most, 4));
    most = _mm_max_epu8(most, _mm_srli_si128(most, 2));
    most = _mm_max_epu8(most, _mm_srli_si128(most, 1));
    const auto out = static_cast<std::uint8_t>(_mm_cvtsi128_si32(most) & 0xFF);
    return std::max(out, highest_index_words(row + x, count - x));
}

#else

std::uint8_t highest_index(const std::uint8_t* row, std::size_t count) {
    return highest_index_words(row, count);
}

#endif

Result check_indices(const Picture& p) {
    if (p.colours > 255) return {};  // every byte is an entry
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const std::uint8_t* row = p.pixels.data() + std::size_t{p.stride} * y;
        // With 16 colours a highest index of 15 passes and 16 does not. In a row of one pixel or
        // more, failing here means that find_if stops inside the row.
        if (highest_index(row, p.width) < p.colours) continue;
        const std::uint8_t* at =
            std::find_if(row, row + p.width, [&](std::uint8_t i) { return i >= p.colours; });
        const auto x = static_cast<std::uint32_t>(at - row);
        return {Error::index_not_in_palette, not_in_palette(*at, x, y, p.colours)};
    }
    return {};
}

std::uint32_t colours_reached(const Picture& p) {
    std::uint8_t most = 0;
    // No byte exceeds 255, so the remaining rows cannot change the result.
    for (std::uint32_t y = 0; y < p.height && most < 255; ++y)
        most = std::max(most, highest_index(p.pixels.data() + std::size_t{p.stride} * y, p.width));
    // One more than the highest index: 200 gives 201, a picture all of index 0 gives 1, and 0 is
    // kept for a picture without pixels.
    return p.height == 0 || p.width == 0 ? 0 : most + 1u;
}

}  // namespace korumi
