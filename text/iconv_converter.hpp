// One iconv conversion descriptor, owned: opened by the constructor, closed by the
// destructor. A descriptor holds the conversion's shift state, so it serves one thread at
// a time.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace korumi::text {

class IconvConverter {
public:
    // Throws ConversionUnavailable when iconv has no conversion between the two.
    IconvConverter(const char* to, const char* from);
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;
    ~IconvConverter();

    // Appends the conversion of the longest start of `in` that converts to `out`, then
    // whatever returns the output to its initial shift state, and returns the length of
    // that start: all of `in`, or where the first sequence that does not convert (or is cut
    // short by the end) begins.
    std::size_t convert(std::string_view in, std::string& out);

private:
    iconv_t cd_;
};

}  // namespace korumi::text
