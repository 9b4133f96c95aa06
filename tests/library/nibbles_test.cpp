// Pixels of 4 bits packed two a byte and unpacked again: the vector path gives the bytes
// of the scalar one at every length around its 32-pixel steps, writes nothing past the
// end, and both keep only the low four bits of each index.
#include "nibbles.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace korumi {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Nibbles, SmallPicturesPackLeftPixelHigh) {
    struct Case {
        Bytes indices;
        Bytes packed;
    };
    const Case cases[] = {
        {{}, {}},
        {{0x7}, {0x70}},
        {{0x1, 0x2, 0x3}, {0x12, 0x30}},
        {{0xF3, 0x2C}, {0x3C}},  // the high bits of an index are not the picture's
    };
    for (const Case& c : cases) {
        for (auto pack : {pack_nibbles, pack_nibbles_scalar}) {
            Bytes out(c.packed.size() + 1, 0xAA);
            pack(c.indices.data(), c.indices.size(), out.data());
            EXPECT_EQ(Bytes(out.begin(), out.end() - 1), c.packed);
            EXPECT_EQ(out.back(), 0xAA) << "a byte past the packed pixels was written";
        }
        for (auto unpack : {unpack_nibbles, unpack_nibbles_scalar}) {
            Bytes out(c.indices.size() + 1, 0xAA);
            unpack(c.packed.data(), c.indices.size(), out.data());
            for (std::size_t i = 0; i < c.indices.size(); ++i)
                EXPECT_EQ(out[i], c.indices[i] & 0x0F) << "pixel " << i;
            EXPECT_EQ(out.back(), 0xAA) << "a byte past the pixels was written";
        }
    }
}

TEST(Nibbles, VectorPathMatchesScalarAtEveryLength) {
    std::mt19937 rng(77);
    for (std::size_t pixels = 0; pixels <= 200; ++pixels) {
        Bytes indices(pixels);
        for (auto& v : indices) v = static_cast<std::uint8_t>(rng());
        const std::size_t bytes = (pixels + 1) / 2;
        Bytes fast(bytes + 16, 0x5A), slow(bytes + 16, 0x5A);
        pack_nibbles(indices.data(), pixels, fast.data());
        pack_nibbles_scalar(indices.data(), pixels, slow.data());
        ASSERT_EQ(fast, slow) << pixels << " pixels";

        Bytes back(pixels + 16, 0x5A), back_slow(pixels + 16, 0x5A);
        unpack_nibbles(fast.data(), pixels, back.data());
        unpack_nibbles_scalar(fast.data(), pixels, back_slow.data());
        ASSERT_EQ(back, back_slow) << pixels << " pixels";
        for (std::size_t i = 0; i < pixels; ++i) ASSERT_EQ(back[i], indices[i] & 0x0F);
    }
}

}  // namespace
}  // namespace korumi
