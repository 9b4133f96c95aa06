// Whatever stands at an output name the tool derives (the input's name with the other
// extension, or under -d): the default refuses every kind of existing entry, -n skips every
// kind, and -f replaces only a regular file or a link to one. A pipe or a device there is
// never opened; only an explicit -o writes one directly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

const std::string kept = "kept as it was";

struct Entry {
    const char* label;
    std::function<void(const ScratchDir&)> make;  // puts the entry at y.mag
    const char* forced;  // the outcome of -f: nullptr when the output replaces the entry
};

const Entry entries[] = {
    {"fifo", [](const ScratchDir& d) { ::mkfifo(d.file("y.mag").c_str(), 0600); },
     "is not a regular file"},
    {"link_to_a_device",
     [](const ScratchDir& d) { fs::create_symlink("/dev/full", d.file("y.mag")); },
     "is not a regular file"},
    {"dangling_link",
     [](const ScratchDir& d) { fs::create_symlink(d.file("nowhere"), d.file("y.mag")); },
     "is not a regular file"},
    {"directory", [](const ScratchDir& d) { fs::create_directory(d.file("y.mag")); },
     "is a directory"},
    {"link_to_a_directory",
     [](const ScratchDir& d) {
         fs::create_directory(d.file("dir"));
         fs::create_directory_symlink(d.file("dir"), d.file("y.mag"));
     },
     "is a directory"},
    {"regular_file", [](const ScratchDir& d) { write_file(d.file("y.mag"), as_bytes(kept)); },
     nullptr},
    {"link_to_a_regular_file",
     [](const ScratchDir& d) {
         write_file(d.file("target"), as_bytes(kept));
         fs::create_symlink(d.file("target"), d.file("y.mag"));
     },
     nullptr},
};

TEST(DerivedOutput, EveryKindOfExistingEntryIsRefusedSkippedOrReplacedSafely) {
    for (const Entry& e : entries) {
        for (const char* flag : {"", "-n", "-f"}) {
            SCOPED_TRACE(std::string(e.label) + " " + flag);
            ScratchDir dir;
            const Bytes bmp = small_bmp(24, 8, 8, 6);
            write_file(dir.file("y.bmp"), bmp);
            e.make(dir);
            std::vector<std::string> args{"tomag", "-j1"};
            if (*flag) args.push_back(flag);
            args.push_back("y.bmp");
            const ToolResult r = run_korumi(args, ToolOptions().in(dir.path()));
            const std::string flagged = flag;
            if (flagged.empty()) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, "korumi: y.mag: exists; -f replaces it, -n skips it\n");
            } else if (flagged == "-n") {
                EXPECT_EQ(r.status, 0) << r.err;
            } else if (e.forced) {
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, std::string("korumi: y.mag: ") + e.forced + "\n");
            } else {
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_FALSE(fs::is_symlink(dir.file("y.mag")));  // the link, not its target
                EXPECT_EQ(read_file(dir.file("y.mag")),
                          api_mag(bmp, build_header_text({"", "KAPRONE", ""})));
            }
            if (fs::exists(dir.file("target"))) {
                EXPECT_EQ(as_string(read_file(dir.file("target"))), kept);
            }
            const bool replaced = flagged == "-f" && !e.forced;
            if (!replaced && e.label == std::string("regular_file")) {
                EXPECT_EQ(as_string(read_file(dir.file("y.mag"))), kept);
            }
            for (const auto& entry : fs::directory_iterator(dir.path()))
                EXPECT_EQ(entry.path().filename().string().find(".korumi-"), std::string::npos)
                    << entry.path();
        }
    }
}

// An explicit -o names what the user wants written: a device or a pipe there, or a link
// to one, is written directly, with or without -f.
TEST(ExplicitOutput, ADeviceBehindALinkIsWrittenDirectly) {
    ScratchDir dir;
    write_file(dir.file("y.bmp"), small_bmp(24, 8, 8, 7));
    fs::create_symlink("/dev/null", dir.file("null.mag"));
    fs::create_symlink("/dev/full", dir.file("full.mag"));
    for (const char* flag : {"-n", "-f"}) {
        const ToolResult null =
            run_korumi({"tomag", flag, "-o", "null.mag", "y.bmp"}, ToolOptions().in(dir.path()));
        EXPECT_EQ(null.status, 0) << flag << ": " << null.err;
        const ToolResult full =
            run_korumi({"tomag", flag, "-o", "full.mag", "y.bmp"}, ToolOptions().in(dir.path()));
        EXPECT_EQ(full.status, 1) << flag;
        EXPECT_EQ(full.err, "korumi: full.mag: write error: No space left on device\n") << flag;
    }
    EXPECT_TRUE(fs::is_symlink(dir.file("null.mag")));
    EXPECT_TRUE(fs::is_symlink(dir.file("full.mag")));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
}  // namespace korumi::test
