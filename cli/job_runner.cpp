#include "job_runner.hpp"

#include <algorithm>
#include <atomic>
#include <thread>

namespace korumi::cli {

void run_jobs(const std::vector<Job>& jobs, const ConvertSettings& settings, unsigned workers,
              Reporter& reporter) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++)
            reporter.finished(jobs[i], convert_job(jobs[i], settings));
    };
    if (workers <= 1) return work();
    std::vector<std::jthread> threads;
    threads.reserve(workers);
    for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
}

}  // namespace korumi::cli
