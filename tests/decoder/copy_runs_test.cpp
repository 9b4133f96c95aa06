// The decoder's copies against a plain model of the format: the picture is one run of
// units, flag 0 takes the next stored unit and flag n the unit dy * width + dx units
// before (0 before the picture's first unit). The flag patterns are chosen to reach the
// decoder's every way of copying: runs of one flag that are copied eight units at once or
// as far as they go, flag bytes whose two units are one copy, copies from the same line
// that repeat the units just written (overlapping sources), runs that meet the line's
// ends, stored and copied units in every mix, and widths that are not a multiple of
// eight or sixteen units.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "korumi/mag_format.hpp"
#include "korumi/picture.hpp"
#include "mag_builder.hpp"

namespace korumi {
namespace {

using test::Bytes;

struct Pattern {
    const char* name;
    // The flags of one line of `units` units (line y), from the random source.
    std::function<std::vector<std::uint8_t>(std::uint32_t units, std::uint32_t y, std::mt19937&)>
        line;
};

// Runs of one flag of 1 to 24 units, any flag.
std::vector<std::uint8_t> runs(std::uint32_t units, std::uint32_t, std::mt19937& rng) {
    std::vector<std::uint8_t> flags;
    while (flags.size() < units) {
        const auto flag = static_cast<std::uint8_t>(rng() % 16);
        flags.insert(flags.end(), 1 + rng() % 24, flag);
    }
    flags.resize(units);
    return flags;
}

const Pattern kPatterns[] = {
    {"runs", runs},
    {"runs_on_even_units",  // whole flag bytes of one flag, so that runs start in step
     [](std::uint32_t units, std::uint32_t y, std::mt19937& rng) {
         std::vector<std::uint8_t> flags = runs(units / 2, y, rng), out;
         for (std::uint8_t f : flags) out.insert(out.end(), 2, f);
         return out;
     }},
    {"long_runs_on_even_units",  // runs of one flag byte 8 to 80 bytes long, word by word
     [](std::uint32_t units, std::uint32_t, std::mt19937& rng) {
         std::vector<std::uint8_t> flags;
         while (flags.size() < units)
             flags.insert(flags.end(), 16 + 2 * (rng() % 73),
                          static_cast<std::uint8_t>(rng() % 16));
         flags.resize(units);
         return flags;
     }},
    {"flag_bytes_of_one_flag",  // each flag byte's two units of one flag, a new one each byte
     [](std::uint32_t units, std::uint32_t, std::mt19937& rng) {
         std::vector<std::uint8_t> flags;
         while (flags.size() < units)
             flags.insert(flags.end(), 2, static_cast<std::uint8_t>(rng() % 16));
         flags.resize(units);
         return flags;
     }},
    {"every_unit_its_own",
     [](std::uint32_t units, std::uint32_t, std::mt19937& rng) {
         std::vector<std::uint8_t> flags(units);
         for (auto& f : flags) f = static_cast<std::uint8_t>(rng() % 16);
         return flags;
     }},
    {"same_line_copies",  // dx 1, 2 and 4 on the same line, now and then a stored unit
     [](std::uint32_t units, std::uint32_t, std::mt19937& rng) {
         std::vector<std::uint8_t> flags;
         while (flags.size() < units) {
             const auto flag = static_cast<std::uint8_t>(rng() % 5 == 0 ? 0 : 1 + rng() % 3);
             flags.insert(flags.end(), 1 + rng() % 12, flag);
         }
         flags.resize(units);
         return flags;
     }},
    {"one_flag_a_line",  // a single run from the first unit to the last
     [](std::uint32_t units, std::uint32_t y, std::mt19937&) {
         return std::vector<std::uint8_t>(units, static_cast<std::uint8_t>(y * 7 % 16));
     }},
    {"stored_and_above",  // flag 0 and flag 4 alternating in runs
     [](std::uint32_t units, std::uint32_t, std::mt19937& rng) {
         std::vector<std::uint8_t> flags;
         while (flags.size() < units)
             flags.insert(flags.end(), 1 + rng() % 10, static_cast<std::uint8_t>(rng() % 2 * 4));
         flags.resize(units);
         return flags;
     }},
};

// The model: every unit of the picture, top line first.
Bytes model_units(const std::vector<std::uint8_t>& flags, const Bytes& stored,
                  std::uint32_t units) {
    Bytes out(2 * flags.size());
    std::size_t next = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const CopyPosition p = position_table[flags[i]];
        const std::size_t distance = std::size_t{p.dy} * units + p.dx;
        for (int b = 0; b < 2; ++b) {
            if (flags[i] == 0)
                out[2 * i + b] = stored[next + b];
            else
                out[2 * i + b] = i >= distance ? out[2 * (i - distance) + b] : 0;
        }
        if (flags[i] == 0) next += 2;
    }
    return out;
}

struct CopyCase {
    const Pattern* pattern;
    std::uint32_t flag_width;  // flag bytes a line: 2 units each, 4 pixels at 256 colours
};

class CopyRuns : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyRuns, DecodeAsTheModelSays) {
    const CopyCase& c = GetParam();
    const std::uint32_t units = 2 * c.flag_width, height = 40;
    std::mt19937 rng(c.flag_width * 31 + static_cast<unsigned>(c.pattern->name[0]));
    std::vector<std::uint8_t> flags;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto line = c.pattern->line(units, y, rng);
        flags.insert(flags.end(), line.begin(), line.end());
    }
    Bytes stored;
    for (std::uint8_t f : flags) {
        if (f != 0) continue;
        stored.push_back(static_cast<std::uint8_t>(rng()));
        stored.push_back(static_cast<std::uint8_t>(rng()));
    }
    const auto width = static_cast<std::uint16_t>(4 * c.flag_width);
    const Bytes mag = test::pack_mag(width, height, 8, flags, stored).bytes();
    Picture picture;
    ASSERT_TRUE(decode_mag(InputSource::memory(mag.data(), mag.size()), picture));
    const Bytes want = model_units(flags, stored, units);
    ASSERT_EQ(picture.width, width);
    ASSERT_EQ(picture.height, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            ASSERT_EQ(picture.at(x, y), want[std::size_t{y} * width + x])
                << "pixel " << x << "," << y << ", flag "
                << int{flags[std::size_t{y} * units + x / 2]};
        }
    }
}

std::vector<CopyCase> copy_cases() {
    std::vector<CopyCase> cases;
    for (const Pattern& p : kPatterns) {
        for (std::uint32_t w : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 11u, 16u, 17u, 37u, 160u, 163u})
            cases.push_back({&p, w});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Patterns, CopyRuns, ::testing::ValuesIn(copy_cases()),
                         [](const ::testing::TestParamInfo<CopyCase>& info) {
                             return std::string(info.param.pattern->name) + "_" +
                                    std::to_string(info.param.flag_width) + "_flag_bytes";
                         });

}  // namespace
}  // namespace korumi
