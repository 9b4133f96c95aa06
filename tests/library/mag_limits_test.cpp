// The table of limits is the encoder's: a picture exactly at each limit converts, one
// pixel past it is refused, by the table and by the encoder alike; the reason names the
// numbers and what to try.
#include "korumi/mag_limits.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korumi/picture.hpp"

namespace {

using korumi::Error;

// Puts each edge size to check_encoder_size, to encoder_size_refusal and, through this helper, to
// encode_mag, once at the limit and once just past it. The helper builds a plain two-colour
// picture and drops the bytes written, keeping only the result. A second test compares the refusal
// sentences word for word without encoding, so a changed limit touches both tables.
korumi::Result encode(std::uint32_t width, std::uint32_t height, unsigned bits) {
    korumi::Picture p;
    p.width = width;
    p.height = height;
    p.bits = bits;
    p.colours = 2;
    p.palette[1] = {255, 255, 255};
    p.stride = width;
    // Pixels take one byte each at 4 bits too, so the stride equals the width at both depths.
    p.pixels.assign(std::size_t{width} * height, 0);
    for (std::size_t n = 0; n < p.pixels.size(); n += 7) p.pixels[n] = 1;
    std::vector<std::uint8_t> mag;
    korumi::OutputSink sink = korumi::OutputSink::memory(mag);
    return korumi::encode_mag(p, korumi::build_header_text({"TEST", "LIMITS", ""}), sink);
}

struct Edge {
    const char* name;
    std::uint32_t width, height;
    unsigned bits;
    std::uint32_t past_width, past_height;  // one past the limit
};

TEST(MagLimits, APictureAtEachLimitConvertsAndOnePastItIsRefused) {
    // 7,704 pixels at 4 bits make the same 3,852-byte line as 3,852 at 8 bits. That line has 963
    // flag bytes: 544 lines need 65,484 bytes of flag_a, 545 need 65,606. The "side" row needs
    // only 57,344, so its refusal comes from the height alone.
    const Edge edges[] = {
        {"line window at 256 colours", 3852, 1, 8, 3853, 1},
        {"line window at 16 colours", 7704, 1, 4, 7705, 1},
        // 8 flag bytes a line, 65,534 lines: flag_a of 65,534 bytes exactly.
        {"flag_a at 256 colours", 32, 65534, 8, 32, 65535},
        {"flag_a at 16 colours", 64, 65534, 4, 64, 65535},
        // The widest line, as many lines as flag_a holds.
        {"flag_a at the widest line", 3852, 544, 8, 3852, 545},
        {"side", 56, 65535, 4, 56, 65536},
    };
    for (const Edge& e : edges) {
        EXPECT_TRUE(korumi::check_encoder_size(e.width, e.height, e.bits)) << e.name;
        EXPECT_EQ(korumi::encoder_size_refusal(e.width, e.height, e.bits), "") << e.name;
        // Really encoding at the limit shows that the check is not stricter than the encoder; the
        // call past the limit shows that it is not looser.
        const korumi::Result at = encode(e.width, e.height, e.bits);
        EXPECT_TRUE(at) << e.name << ": " << at.message();
        EXPECT_EQ(korumi::check_encoder_size(e.past_width, e.past_height, e.bits).error(),
                  Error::too_large)
            << e.name;
        EXPECT_NE(korumi::encoder_size_refusal(e.past_width, e.past_height, e.bits), "") << e.name;
        EXPECT_EQ(encode(e.past_width, e.past_height, e.bits).error(), Error::too_large) << e.name;
    }
    // An empty side has an error of its own, apart from too_large.
    EXPECT_EQ(korumi::check_encoder_size(0, 5, 8).error(), Error::bad_dimensions);
    EXPECT_EQ(korumi::check_encoder_size(5, 0, 4).error(), Error::bad_dimensions);
}

TEST(MagLimits, TheReasonGivesTheNumbersAndWhatToTry) {
    const struct {
        std::uint32_t width, height;
        unsigned bits;
        // When false, the sentence leaves out the picture's depth and says "even at 16 colours" of
        // the limit.
        bool depth_known;
        const char* reason;
    } cases[] = {
        {1600, 1600, 8, true,
         "1,600 x 1,600 at 256 colours is more than this format's encoder takes: at most about "
         "2.1 million pixels at 256 colours; try 16 colours or a smaller picture"},
        {4000, 10, 8, true,
         "4,000 x 10 at 256 colours is more than this format's encoder takes: at most 3,852 "
         "pixels wide at 256 colours; try 16 colours or a smaller picture"},
        // 16 colours would not take it either.
        {8000, 10, 8, true,
         "8,000 x 10 at 256 colours is more than this format's encoder takes: at most 3,852 "
         "pixels wide at 256 colours; try a smaller picture"},
        {2500, 2500, 4, true,
         "2,500 x 2,500 at 16 colours is more than this format's encoder takes: at most about "
         "4.2 million pixels at 16 colours; try a smaller picture"},
        {2500, 2500, 4, false,
         "2,500 x 2,500 is more than this format's encoder takes: at most about 4.2 million "
         "pixels, even at 16 colours; try a smaller picture"},
        {70000, 3, 4, true,
         "70,000 x 3 is more than a MAG file holds: at most 65,535 pixels a side; try a "
         "smaller picture"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(korumi::encoder_size_refusal(c.width, c.height, c.bits, c.depth_known), c.reason);
}

}  // namespace
