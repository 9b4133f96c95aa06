// How the processors are shared among the conversions that run at once.
#pragma once

#include <cstddef>

namespace korumi::cli {

// The threads each conversion may use (colour reduction, the flag search of a large
// picture) when `files` conversions are run `jobs` at a time (0: one per processor) on
// `processors`: at least one, and together at most the processors.
unsigned threads_per_conversion(unsigned processors, std::size_t files, unsigned jobs);

}  // namespace korumi::cli
