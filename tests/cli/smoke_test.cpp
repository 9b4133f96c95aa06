// The program starts, helps and says its version.
#include <gtest/gtest.h>

#include "cli_support.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

TEST(Smoke, HasHelp) {
    for (const char* help : {"--help", "-h"}) {
        const ToolResult r = run_korumi({help});
        EXPECT_EQ(r.status, 0);
        // Only the usage lines are searched for, so the text around them may change without
        // breaking this test.
        EXPECT_NE(r.out.find("usage: korumi tomag [OPTIONS] BMP..."), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("korumi tobmp [OPTIONS] MAG..."), std::string::npos);
        EXPECT_NE(r.out.find("korumi info"), std::string::npos);
        EXPECT_NE(r.out.find("korumi topng [OPTIONS] MAG..."), std::string::npos);
        EXPECT_NE(r.out.find("korumi tomag [OPTIONS] PNG..."), std::string::npos);
        EXPECT_EQ(r.err, "");
    }
    // Help asked for after a command is the same general text, not a page of its own.
    EXPECT_EQ(run_korumi({"tobmp", "--help"}).out, run_korumi({"--help"}).out);
}

TEST(Smoke, VersionMatches) {
    const ToolResult r = run_korumi({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
              "korumi " KORUMI_PROGRAM_VERSION " (library " KORUMI_LIBRARY_VERSION ")\n");
    // A tool that links libimagequant is under the GPL, its library under the MIT License
    // (build_features_test holds a build without it).
    if (tool_has_imagequant) {
        EXPECT_NE(r.out.find("GPL-3.0-or-later"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("libimagequant"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("library is under the MIT License"), std::string::npos) << r.out;
    }
    EXPECT_EQ(std::string(KORUMI_LIBRARY_VERSION), "0.1");
    EXPECT_EQ(std::string(KORUMI_PROGRAM_VERSION), "2.12");
}

TEST(Smoke, NoCommandIsAUsageError) {
    const ToolResult none = run_korumi({});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.out, "");
    // The commands of this build: topng and thumbnail need a PNG codec.
    EXPECT_EQ(none.err, std::string("korumi: no command (") +
                            (tool_has_png ? "tomag, tobmp, topng, thumbnail or info"
                                          : "tomag, tobmp or info") +
                            ")\nTry 'korumi --help' for the options.\n");
    EXPECT_EQ(run_korumi({"tojpeg", "a.bmp"}).err,
              "korumi: unknown command tojpeg\nTry 'korumi --help' for the options.\n");
}

}  // namespace
}  // namespace korumi::test
