// Runs a fuzz target on the files named on the command line, without libFuzzer, so that
// every finding can be replayed by a test or under a debugger.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::vector<std::uint8_t> input = korumi::fuzz::read_file(argv[i]);
        LLVMFuzzerTestOneInput(input.data(), input.size());
        std::printf("%s: done\n", argv[i]);
    }
    return 0;
}
