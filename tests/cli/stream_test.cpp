// Standard input and output: korumi tomag - -o - < a.bmp | korumi tobmp - -o - > b.bmp
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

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

// Standard input is converted in memory, intermediate data included: a picture large
// enough for the encoder's temporary files converts where no temporary directory can be
// made.
TEST(Streams, StandardInputNeedsNoTemporaryDirectory) {
    const Bytes bmp = small_bmp(640, 120, 8, 9);
    const ToolResult r =
        run_korumi({"tomag", "-", "-o", "-"},
                   ToolOptions().with("TMPDIR=/nonexistent/korumi").feed(as_string(bmp)));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(as_bytes(r.out), api_mag(bmp, build_header_text({"", "KAPRONE", ""})));
}

// The names of the program's own descriptors are its standard streams: written as -o -
// writes standard output, never opened, created or renamed over by name.
TEST(Streams, TheNamesOfTheStandardStreamsAreTheStreams) {
    ScratchDir dir;
    const Bytes bmp = small_bmp(40, 12, 8, 3);
    write_file(dir.file("a.bmp"), bmp);
    const Bytes mag = api_mag(bmp, build_header_text({"", "KAPRONE", ""}));
    for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
        for (const char* force : {"-f", "-n"}) {
            const ToolResult r =
                run_korumi({"tomag", force, "-o", name, "a.bmp"},
                           ToolOptions().in(dir.path()).output_to(dir.file("out")));
            EXPECT_EQ(r.status, 0) << name << " " << force << ": " << r.err;
            EXPECT_EQ(read_file(dir.file("out")), mag) << name << " " << force;
        }
    }
    const ToolResult err =
        run_korumi({"tomag", "-o", "/dev/stderr", "a.bmp"}, ToolOptions().in(dir.path()));
    EXPECT_EQ(err.status, 0);
    EXPECT_EQ(as_bytes(err.err), mag);
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stdout"));
    EXPECT_TRUE(std::filesystem::is_symlink("/dev/stderr"));
    const ToolResult terminal = run_korumi({"tomag", "-f", "-o", "/dev/stdout", "a.bmp"},
                                           ToolOptions().in(dir.path()).terminal());
    EXPECT_EQ(terminal.status, 1);
    EXPECT_EQ(terminal.err, "korumi: /dev/stdout: will not write binary output to a terminal\n");
    EXPECT_EQ(tree_files(dir.path()), (std::set<std::string>{"a.bmp", "out"}));
}

// Standard input is looked at before it is taken in: a stream that is no picture is
// refused after its first bytes (nothing of it is copied into a file, which the file size
// limit would stop), and one larger than any picture after 256 MiB.
TEST(Streams, StandardInputIsCheckedFirstAndBounded) {
    ScratchDir dir;
    const std::string zeros(64 << 20, '\0');
    for (const char* command : {"tomag", "tobmp"}) {
        const ToolResult r =
            run_korumi({command, "-", "-o", "z.out"}, ToolOptions().in(dir.path()).feed(zeros));
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, std::string("korumi: standard input: ") +
                             (command == std::string("tomag") ? "neither a BMP nor a PNG file"
                                                              : "not a MAG file") +
                             "\n");
    }
    std::string endless = "BM";
    endless.resize((std::size_t{256} << 20) + 4096, '\0');
    const ToolResult big =
        run_korumi({"tomag", "-", "-o", "z.out"}, ToolOptions().in(dir.path()).feed(endless));
    EXPECT_EQ(big.status, 1);
    EXPECT_EQ(big.err, "korumi: standard input: more than 256 MiB on standard input\n");
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace korumi::test
