// The highest index of a row: the vector path and the word path agree with the plain
// maximum at every length around their 16- and 8-byte steps, wherever the highest byte
// lies, and whatever the high bit of the bytes.
#include "index_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace korumi {
namespace {

TEST(IndexScan, BothPathsFindTheHighestIndexAtEveryLengthAndPlace) {
    std::mt19937 rng(5);
    for (std::size_t count = 0; count <= 70; ++count) {
        for (std::size_t at = 0; at < std::max<std::size_t>(count, 1); ++at) {
            // Bytes on both sides of 0x80, and one higher still at `at`.
            std::vector<std::uint8_t> row(count + 1, 0xFF);  // a byte past the row
            for (std::size_t x = 0; x < count; ++x)
                row[x] =
                    static_cast<std::uint8_t>(rng() % 2 ? 0x7F - rng() % 8 : 0x80 + rng() % 64);
            if (count > 0) row[at] = static_cast<std::uint8_t>(0xC0 + at % 63);
            const std::uint8_t expected =
                count == 0 ? 0 : *std::max_element(row.begin(), row.begin() + count);
            SCOPED_TRACE("count " + std::to_string(count) + ", highest at " + std::to_string(at));
            EXPECT_EQ(highest_index(row.data(), count), expected);
            EXPECT_EQ(highest_index_words(row.data(), count), expected);
        }
    }
}

}  // namespace
}  // namespace korumi
