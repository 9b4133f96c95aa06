// A plain model of the MAG layout for tests: the whole picture in memory, every rule
// applied in two dimensions. The library's encoder must produce exactly these bytes.
#pragma once

#include <string>

#include "test_support.hpp"

namespace korumi::test {

struct ReferenceSections {
    Bytes flag_bytes;  // true flags, line after line, before the line XOR
    Bytes flag_a;
    Bytes flag_b;
    Bytes pixels;
};

ReferenceSections reference_sections(const Picture& picture);
Bytes reference_mag(const Picture& picture, const std::string& header_text);

}  // namespace korumi::test
