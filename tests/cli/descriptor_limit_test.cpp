// The tool under a small limit of open descriptors (RLIMIT_NOFILE, as `ulimit -n` sets
// it): a batch runs as many conversions at a time as the limit allows, and whatever still
// fails for want of a descriptor leaves no private directory, no hidden output and no
// temporary directory behind.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <regex>

#include "cli_support.hpp"
#include "korumi/mag_format.hpp"
#include "tool_runner.hpp"

namespace korumi::test {
namespace {

namespace fs = std::filesystem;

const std::string default_header = build_header_text({"", "KAPRONE", ""});

// A picture of noise: its pixel data exceed a block, so the encoder uses temporary files.
Bytes noise_bmp(int seed) {
    std::uint32_t state = 2654435761u * (seed + 1);
    return make_bmp(make_picture(192, 176, 8, [&](int, int) {
        state = state * 1103515245 + 12345;
        return static_cast<int>(state >> 24);
    }));
}

// Eight pictures in two directories below in/, for `tomag -r -d out in`.
class Tree {
public:
    Tree() {
        for (const char* sub : {"in/a", "in/b", "out", "tmp"})
            fs::create_directories(dir_.path() / sub);
        for (int i = 0; i < 8; ++i) {
            const std::string name = std::string(i < 4 ? "a" : "b") + "/p" + std::to_string(i);
            const Bytes bmp = noise_bmp(i);
            write_file(dir_.file("in/" + name + ".bmp"), bmp);
            expected_[name + ".mag"] = api_mag(bmp, default_header);
        }
    }
    ToolResult run(const std::vector<std::string>& options, rlim_t descriptors) const {
        std::vector<std::string> args{"tomag"};
        args.insert(args.end(), options.begin(), options.end());
        for (const char* rest : {"-r", "-d", "out", "in"}) args.push_back(rest);
        return run_korumi(args, ToolOptions()
                                    .in(dir_.path())
                                    .with("TMPDIR=" + dir_.file("tmp"))
                                    .rlimit(RLIMIT_NOFILE, descriptors));
    }
    // The names in out/ that are neither directories of the layout nor complete outputs.
    std::vector<std::string> debris() const {
        std::vector<std::string> left;
        for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "out")) {
            const std::string name = e.path().lexically_relative(dir_.path() / "out");
            if (e.is_directory() && (name == "a" || name == "b")) continue;
            const auto want = expected_.find(name);
            if (want == expected_.end() || read_file(e.path().string()) != want->second)
                left.push_back(name);
        }
        for (const auto& e : fs::directory_iterator(dir_.path() / "tmp"))
            left.push_back("tmp/" + e.path().filename().string());
        return left;
    }
    std::size_t converted() const {
        std::size_t n = 0;
        for (const auto& [name, bytes] : expected_)
            n += fs::exists(dir_.path() / "out" / name) ? 1 : 0;
        return n;
    }
    std::size_t size() const { return expected_.size(); }

private:
    ScratchDir dir_;
    std::map<std::string, Bytes> expected_;
};

// Each limit runs out of descriptors at another step of a conversion: opening the output's
// directory, the private directory just made, the output, the temporary directory, the
// library's temporary files.
TEST(FewDescriptors, WhatFailsLeavesNothingBehind) {
    for (const rlim_t limit : {5, 6, 7, 8, 9, 10, 11}) {
        const Tree tree;
        const ToolResult r = tree.run({"-q", "-j", "1"}, limit);
        EXPECT_EQ(tree.debris(), std::vector<std::string>{}) << "ulimit -n " << limit << "\n"
                                                             << r.err;
        if (tree.converted() < tree.size()) {
            EXPECT_NE(r.err.find("Too many open files"), std::string::npos)
                << "ulimit -n " << limit << "\n"
                << r.err;
        }
    }
}

// More jobs than the descriptors allow: fewer run at a time, every file is converted, and
// -v says how many ran.
TEST(FewDescriptors, FewerJobsAtATimeConvertEverything) {
    for (const rlim_t limit : {24, 48}) {
        const Tree tree;
        const ToolResult r = tree.run({"-v", "-j", "8"}, limit);
        EXPECT_EQ(r.status, 0) << "ulimit -n " << limit << "\n" << r.err;
        EXPECT_EQ(tree.converted(), tree.size()) << "ulimit -n " << limit;
        EXPECT_EQ(tree.debris(), std::vector<std::string>{}) << "ulimit -n " << limit;
        const std::regex note("korumi: running [1-7] of 8 jobs at a time: only " +
                              std::to_string(limit) + " files may be open at once");
        EXPECT_TRUE(std::regex_match(r.err.substr(0, r.err.find('\n')), note)) << r.err;
    }
}

}  // namespace
}  // namespace korumi::test
