#include "job_runner.hpp"

#include <algorithm>
#include <atomic>
#include <string>
#include <system_error>
#include <thread>

#include "system.hpp"

namespace korumi::cli {

void run_jobs(const std::vector<Job>& jobs, const ConvertSettings& settings, unsigned workers,
              Reporter& reporter) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            take_pending_interrupt();
            reporter.finished(jobs[i], convert_job(jobs[i], settings));
        }
    };
    {
        std::vector<std::jthread> threads;
        threads.reserve(workers);
        std::string refused;
        for (unsigned w = 1; w < workers && refused.empty(); ++w) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error& e) {
                refused = e.code().message();
            }
        }
        if (!refused.empty())
            reporter.note("running " + std::to_string(threads.size() + 1) + " of " +
                          std::to_string(workers) +
                          " jobs at a time: cannot start more threads: " + refused);
        work();
    }  // the other workers end here
    take_pending_interrupt();
}

}  // namespace korumi::cli
