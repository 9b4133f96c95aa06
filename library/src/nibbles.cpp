/*
 * Converts rows of 4-bit pixels between one and two a byte, with a plain loop and, when built for
 * SSE2, blocks of 32 pixels at a time. The vector functions pass what remains to the scalar ones;
 * a multiple of 32 is even, so that rest starts on a whole packed byte.
 */
#include "nibbles.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korumi {

void pack_nibbles_scalar(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out) {
    std::size_t x = 0;
    // Written as pixels - 2, the limit would wrap round for 0 or 1 pixels.
    for (; x + 2 <= pixels; x += 2)
        out[x / 2] = static_cast<std::uint8_t>((in[x] & 0x0F) << 4 | (in[x + 1] & 0x0F));
    if (x < pixels) out[x / 2] = static_cast<std::uint8_t>((in[x] & 0x0F) << 4);
}

void unpack_nibbles_scalar(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out) {
    std::size_t x = 0;
    for (; x + 2 <= pixels; x += 2) {
        out[x] = in[x / 2] >> 4;
        out[x + 1] = in[x / 2] & 0x0F;
    }
    if (x < pixels) out[x] = in[x / 2] >> 4;
}

#if defined(__SSE2__)

// 32 pixels at a time: each 16-bit lane holds a pair, the left pixel in its low byte.
void pack_nibbles(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out) {
    const __m128i low = _mm_set1_epi16(0x000F);
    std::size_t x = 0;
    for (; x + 32 <= pixels; x += 32) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + 16));
        // Left 0xA and right 0x3 load as the lane 0x030A: 0xA0 | 0x03 gives 0xA3. No lane exceeds
        // 0xFF, so the saturating pack below changes nothing.
        const __m128i pa = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, low), 4),
                                        _mm_and_si128(_mm_srli_epi16(a, 8), low));
        const __m128i pb = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, low), 4),
                                        _mm_and_si128(_mm_srli_epi16(b, 8), low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x / 2), _mm_packus_epi16(pa, pb));
    }
    pack_nibbles_scalar(in + x, pixels - x, out + x / 2);
}

// 32 pixels at a time: the high nibbles and the low ones, interleaved.
void unpack_nibbles(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out) {
    const __m128i low = _mm_set1_epi8(0x0F);
    std::size_t x = 0;
    for (; x + 32 <= pixels; x += 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x / 2));
        // SSE2 has no shift of single bytes; the 16-bit shift brings bits of the neighbouring byte
        // into the upper nibble, and the mask clears them.
        const __m128i left = _mm_and_si128(_mm_srli_epi16(bytes, 4), low);
        const __m128i right = _mm_and_si128(bytes, low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_unpacklo_epi8(left, right));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 16), _mm_unpackhi_epi8(left, right));
    }
    unpack_nibbles_scalar(in + x / 2, pixels - x, out + x);
}

#else

void pack_nibbles(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out) {
    pack_nibbles_scalar(in, pixels, out);
}

void unpack_nibbles(const std::uint8_t* in, std::size_t pixels, std::uint8_t* out) {
    unpack_nibbles_scalar(in, pixels, out);
}

#endif

}  // namespace korumi
