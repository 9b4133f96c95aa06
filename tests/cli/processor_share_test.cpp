// The threads of each conversion of a run, against the processors and the jobs.
#include "processor_share.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace korumi::cli {
namespace {

TEST(ProcessorShare, ConversionsTogetherUseAtMostTheProcessors) {
    struct Case {
        unsigned processors;
        std::size_t files;
        unsigned jobs;  // 0: one per processor
        unsigned threads;
    };
    const Case cases[] = {
        {15, 1, 0, 15},                  // one file alone takes them all
        {15, 2000, 0, 1},                // a batch: one a conversion
        {15, 3, 0, 5},                   // fewer files than processors
        {16, 100, 4, 4},                 // -j 4
        {16, 2, 4, 8},                   // -j 4, but two files only
        {8, 100, 20, 1},                 // more jobs than processors
        {1, 5, 0, 1},     {0, 1, 0, 1},  // processors unknown
    };
    for (const Case& c : cases) {
        const unsigned threads = threads_per_conversion(c.processors, c.files, c.jobs);
        EXPECT_EQ(threads, c.threads) << c.processors << " " << c.files << " " << c.jobs;
        const std::size_t at_once = std::min<std::size_t>(c.files, c.jobs ? c.jobs : c.processors);
        if (at_once <= c.processors) {
            EXPECT_LE(threads * at_once, std::max(1u, c.processors));
        }
    }
}

}  // namespace
}  // namespace korumi::cli
