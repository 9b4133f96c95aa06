/*
 * Divides the processors by the conversions that run at once, rounding down: 8 processors, 3 files
 * and jobs 0 give 2.
 */
#include "processor_share.hpp"

#include <algorithm>

namespace korumi::cli {

unsigned threads_per_conversion(unsigned processors, std::size_t files, unsigned jobs) {
    processors = std::max(1u, processors);
    const std::size_t at_once =
        std::min<std::size_t>(std::max<std::size_t>(1, files), jobs ? jobs : processors);
    // 4 processors for 8 conversions give 0, raised to 1.
    return std::max(1u, static_cast<unsigned>(processors / at_once));
}

}  // namespace korumi::cli
