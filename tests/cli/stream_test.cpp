// Standard input and output: korumi tomag - -o - < a.bmp | korumi tobmp - -o - > b.bmp
#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

TEST(Streams, RoundTripThroughAPipe) {
    ScratchDir temp;
    const ToolOptions env = ToolOptions().with("TMPDIR=" + temp.path().string());
    // An odd width at 4 bits: the decoded BMP carries the encoder's padding of the rows.
    for (const Bytes& bmp : {small_bmp(23, 9, 4, 1), small_bmp(40, 12, 8, 2)}) {
        const ToolResult mag =
            run_korumi({"tomag", "-", "-o", "-"}, ToolOptions(env).feed(as_string(bmp)));
        ASSERT_EQ(mag.status, 0) << mag.err;
        EXPECT_EQ(mag.err, "");
        const Bytes expected_mag = api_mag(bmp, build_header_text({"", "KAPRONE", ""}));
        EXPECT_EQ(as_bytes(mag.out), expected_mag);

        const ToolResult back =
            run_korumi({"tobmp", "-", "-o", "-"}, ToolOptions(env).feed(mag.out));
        ASSERT_EQ(back.status, 0) << back.err;
        EXPECT_EQ(back.err, "");
        EXPECT_EQ(as_bytes(back.out), api_bmp(expected_mag));
    }
    EXPECT_TRUE(temp.entries().empty());
}

TEST(Streams, FailuresNameTheStreams) {
    const ToolResult garbage =
        run_korumi({"tobmp", "-", "-o", "-"}, ToolOptions().feed("no picture"));
    EXPECT_EQ(garbage.status, 1);
    EXPECT_EQ(garbage.out, "");
    EXPECT_EQ(garbage.err, "korumi: standard input: not a MAG file\n");

    ScratchDir dir;
    write_file(dir.file("a.bmp"), small_bmp(8, 8, 8, 1));
    const ToolResult terminal =
        run_korumi({"tomag", "-o", "-", dir.file("a.bmp")}, ToolOptions().terminal());
    EXPECT_EQ(terminal.status, 2);
    EXPECT_EQ(terminal.err,
              "korumi: will not write binary output to a terminal\n"
              "Try 'korumi --help' for the options.\n");
    const ToolResult twice = run_korumi({"tomag", "--files-from", "-", "-"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_EQ(twice.err.substr(0, twice.err.find('\n')),
              "korumi: standard input can be read only once");
}

}  // namespace
}  // namespace korumi::test
