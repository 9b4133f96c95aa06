// The eight bytes every PNG file begins with: how a PNG input is known, whatever its name.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korumi::picture {

inline constexpr std::string_view png_signature{"\x89PNG\r\n\x1a\n", 8};

inline bool is_png(const std::uint8_t* bytes, std::size_t size) {
    return size >= png_signature.size() &&
           std::equal(png_signature.begin(), png_signature.end(), bytes,
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

}  // namespace korumi::picture
