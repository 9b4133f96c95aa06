// Standard input taken into memory for a conversion or for `info`. The first bytes are
// looked at before anything else is read, so a stream that is no picture at all (a
// device of zeros, a log) is refused at once; and the whole is bounded, since the largest
// picture the format can hold is a few megabytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korumi::cli {

// More than this on standard input is refused.
inline constexpr std::size_t stdin_limit = std::size_t{256} << 20;  // 256 MiB

struct StdinBytes {
    std::vector<std::uint8_t> bytes;
    std::string error;             // not empty: why standard input was refused (bytes then empty)
    bool wrong_signature = false;  // refused because it begins with none of the signatures
};

// Reads descriptor `fd` to its end. The bytes must begin with one of `signatures`
// ("BM", "MAKI02  "); the first one that cannot match stops the reading.
StdinBytes read_stdin_input(int fd, const std::vector<std::string_view>& signatures);

}  // namespace korumi::cli
