// Runs the conversions of a job list, N at a time. Every conversion has its own private
// temporary directory, so the outputs are the same whatever N is. The calling thread is
// one of the N; when the system refuses more threads (a limit of processes or of address
// space), the jobs run on those that could be started, and where the process may not open
// enough files for N, on fewer; -v says so.
#pragma once

#include <vector>

#include "convert_job.hpp"
#include "job_list.hpp"
#include "reporter.hpp"

namespace korumi::cli {

// `workers`: 0 for one per processor.
void run_jobs(const std::vector<Job>& jobs, const ConvertSettings& settings, unsigned workers,
              Reporter& reporter);

}  // namespace korumi::cli
