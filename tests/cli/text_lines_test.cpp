// The lines the tool's text is written in: each whole line in one write, a line without
// its end held until the rest comes or it is flushed, and the first failed write told.
#include "text_lines.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korumi::cli {
namespace {

struct LinesCase {
    const char* name;
    std::vector<std::string> pieces;  // given to add() in turn
    std::vector<std::string> writes;  // what the writer is then given, in order
    std::string held;
};

class Lines : public testing::TestWithParam<LinesCase> {};

TEST_P(Lines, WholeLinesGoInOneWriteEach) {
    const LinesCase& c = GetParam();
    std::vector<std::string> writes;
    LineSplitter lines([&](std::string_view text) {
        writes.emplace_back(text);
        return 0;
    });
    for (const std::string& piece : c.pieces) EXPECT_EQ(lines.add(piece), 0);
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(lines.held(), c.held);
    EXPECT_EQ(lines.flush(), 0);
    if (!c.held.empty()) {
        ASSERT_FALSE(writes.empty());
        EXPECT_EQ(writes.back(), c.held);
    }
    EXPECT_EQ(lines.held(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, Lines,
    testing::Values(LinesCase{"one_line", {"korumi: a.bmp: no\n"}, {"korumi: a.bmp: no\n"}, ""},
                    LinesCase{"two_lines_in_one_piece",
                              {"korumi: x\nTry 'korumi --help'\n"},
                              {"korumi: x\n", "Try 'korumi --help'\n"},
                              ""},
                    // A character of three bytes cut between two pieces reaches the writer whole.
                    LinesCase{"character_split_between_pieces",
                              {"korumi: \xE9\xAD", "\x94.bmp\n"},
                              {"korumi: \xE9\xAD\x94.bmp\n"},
                              ""},
                    LinesCase{"byte_by_byte", {"a", "b", "\n", "c"}, {"ab\n"}, "c"},
                    LinesCase{"progress_line_held",
                              {"\r\033[K", "korumi: 3/9 a.bmp"},
                              {},
                              "\r\033[Kkorumi: 3/9 a.bmp"},
                    LinesCase{"empty_lines", {"\n\n"}, {"\n", "\n"}, ""},
                    LinesCase{"nothing", {""}, {}, ""}),
    [](const testing::TestParamInfo<LinesCase>& info) { return std::string(info.param.name); });

TEST(Lines, TheFirstFailedWriteIsTold) {
    int calls = 0;
    LineSplitter lines([&](std::string_view) { return ++calls == 2 ? 28 : 0; });
    EXPECT_EQ(lines.add("a\nb\nc\n"), 28);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(lines.add("d"), 0);
    EXPECT_EQ(lines.flush(), 0);
}

}  // namespace
}  // namespace korumi::cli
