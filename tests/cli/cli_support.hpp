// Pictures and file-tree helpers shared by the tests of the command-line tool.
#pragma once

#include <set>
#include <string>

#include "test_support.hpp"

namespace korumi::test {

// A small BMP whose pixels depend on `seed`, at 4 or 8 bits.
Bytes small_bmp(int width, int height, unsigned bits, int seed);
// Every file below `root`, as paths relative to it ("sub/a.mag").
std::set<std::string> tree_files(const std::string& root);
// The MAG the library itself makes of `bmp` with `header_text`, and the BMP it decodes
// that MAG to.
Bytes api_mag(const Bytes& bmp, const std::string& header_text);
Bytes api_bmp(const Bytes& mag);
std::string as_string(const Bytes& bytes);
Bytes as_bytes(const std::string& text);

}  // namespace korumi::test
