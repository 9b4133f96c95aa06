// The hidden name an output is written under beside its destination until it is complete:
// "." NAME ".korumi-" and six random characters, which no "*.bmp" or "*.mag" pattern
// matches. A destination name so long that the hidden name would pass the 255 bytes (POSIX)
// or 255 UTF-16 units (Windows) that a name may have gets ".korumi-" alone. The same on
// every system.
#pragma once

#include <cstddef>
#include <string>

namespace korumi::cli {

// Destination names (UTF-8 or the bytes of a POSIX name) longer than this get the short
// form: with 1 + 200 + 8 + 6 bytes the hidden name stays within 255, and a UTF-8 name has
// no more UTF-16 units than bytes.
inline constexpr std::size_t longest_named_hidden = 200;

// What comes before the six random characters.
std::string hidden_output_prefix(const std::string& name);

}  // namespace korumi::cli
