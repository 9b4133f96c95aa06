// How many descriptors the process may open, on Windows: Windows itself has handles to
// spare, but each file the tool holds is a descriptor of the C runtime (MSVCRT), whose
// table has 2,048 places.
#include <io.h>

#include "system.hpp"

namespace korumi::cli {
namespace {

constexpr std::size_t runtime_descriptors = 2048;

}  // namespace

std::size_t descriptor_limit() {
    return runtime_descriptors;
}

std::size_t descriptors_in_use() {
    std::size_t count = 0;
    for (int fd = 0; fd < static_cast<int>(runtime_descriptors); ++fd)
        if (_get_osfhandle(fd) != -1) ++count;
    return count;
}

}  // namespace korumi::cli
