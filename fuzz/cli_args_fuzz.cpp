// The command line of korumi: the input bytes, cut at every NUL, are the arguments after
// the program name. The parser must never read past an argument or the argument list,
// and what it accepts must keep its own rules: a known command, at most 1,024 workers,
// -o with one input, a tomag header text that starts with the magic and holds no 0x1A.
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "fuzz_support.hpp"
#include "korumi/mag_format.hpp"

namespace {

using korumi::fuzz::fail;
using namespace korumi::cli;

// Few arguments are enough to reach every rule, and keep a run fast.
constexpr std::size_t max_arguments = 40;

void check_accepted(const CommandLine& line) {
    if (line.command != Command::tomag && line.command != Command::tobmp) return;
    const ConvertOptions& c = line.convert;
    if (c.operands.empty() && !c.has_files_from) fail("an input");
    if (c.jobs > 1024) fail("at most 1,024 workers");
    if (c.has_output && (c.operands.size() != 1 || !c.directory.empty() || c.recursive))
        fail("-o with exactly one input");
    if (line.command == Command::tomag) {
        const std::string& h = c.header_text;
        if (h.compare(0, korumi::magic_size, korumi::mag_magic) != 0) fail("header magic");
        if (h.size() < korumi::comment_offset) fail("machine code and user name in place");
        // The encoder writes the text before its own 0x1A; one inside would end the
        // comment early.
        if (h.find(static_cast<char>(korumi::comment_end)) != std::string::npos)
            fail("no comment end inside the header text");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args{"korumi"};
    std::string current;
    for (std::size_t i = 0; i < size && args.size() <= max_arguments; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (args.size() <= max_arguments && (size == 0 || data[size - 1] != 0)) args.push_back(current);
    // Each argument in a block of its own, so that reading past one is seen.
    std::vector<std::vector<char>> blocks;
    std::vector<const char*> argv;
    for (const std::string& a : args) {
        blocks.emplace_back(a.begin(), a.end());
        blocks.back().push_back('\0');
    }
    for (const auto& b : blocks) argv.push_back(b.data());
    argv.push_back(nullptr);

    const ParsedCommandLine parsed =
        parse_command_line(static_cast<int>(argv.size() - 1), argv.data());
    if (parsed.usage_error.empty()) check_accepted(parsed.line);
    return 0;
}
