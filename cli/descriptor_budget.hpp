// The descriptors a run may hold (descriptor_limit() of system.hpp) shared between the
// directories it keeps open (held_directory.hpp) and the conversions that run at once, so
// that no conversion fails for want of a descriptor where fewer at a time would all
// succeed.
#pragma once

#include <cstddef>
#include <string>

namespace korumi::cli {

// The most one conversion holds at once: its input, the input's and the output's
// directories (or the directory of -r -d below -d DIR), the private directory and the
// hidden output in it, its private temporary directory, the library's three temporary
// files (each kept open to be read back) and two of them opened for a pass, and one more
// while the layout's directories are opened one below the other.
inline constexpr std::size_t descriptors_per_job = 12;

// Before the walk: how many directories not in use keep their descriptors, a share of
// what the process may open.
void share_descriptors_with_directories();
// Once the jobs are known: how many of `wanted` conversions fit in the descriptors left;
// when fewer, `why` says so.
unsigned jobs_within_descriptors(unsigned wanted, std::string& why);

}  // namespace korumi::cli
