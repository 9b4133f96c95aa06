// The texts of a conversion's result, the same on every system (convert_job.cpp,
// windows/convert_job_windows.cpp).
#pragma once

#include <string>

#include "convert_job.hpp"
#include "korumi/error.hpp"

namespace korumi::cli {

inline constexpr const char* exists_reason = "exists; -f replaces it, -n skips it";

JobResult job_failed(std::string file, std::string reason);
// "WHAT: the system's reason".
std::string errno_reason(const char* what, int error);
// The input as messages name it.
std::string display_input(const Job& job);
// A failure of the library: one of the output side names `output`, one of the temporary
// files `temp_parent`, all others the input.
JobResult library_failure(const Job& job, const std::string& temp_parent, const std::string& output,
                          Result result);
// A dry run's plan for a job refused before any conversion.
JobResult refused_plan(JobResult result);

}  // namespace korumi::cli
