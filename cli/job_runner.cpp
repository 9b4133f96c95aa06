#include "job_runner.hpp"

#include <algorithm>
#include <atomic>
#include <latch>
#include <string>
#include <system_error>
#include <thread>

#include "descriptor_budget.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

// Counts a latch down once: at open(), or when it goes (before the threads that wait on
// it are joined, whatever ends the scope).
class Opening {
public:
    explicit Opening(std::latch& latch) : latch_(latch) {}
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
    ~Opening() { open(); }
    void open() {
        if (!open_) latch_.count_down();
        open_ = true;
    }

private:
    std::latch& latch_;
    bool open_ = false;
};

}  // namespace

void run_jobs(const std::vector<Job>& jobs, const ConvertSettings& settings, unsigned workers,
              Reporter& reporter) {
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = static_cast<unsigned>(std::min<std::size_t>(workers, jobs.size()));
    std::string fewer;
    if (const unsigned fit = jobs_within_descriptors(workers, fewer); fit < workers) {
        reporter.note("running " + std::to_string(fit) + " of " + std::to_string(workers) +
                      " jobs at a time: " + fewer);
        workers = fit;
    }
    std::atomic<std::size_t> next{0};
    // The workers begin once all are started (and a shortfall said), so that the note
    // comes before any file's line.
    std::latch started(1);
    const auto work = [&] {
        started.wait();
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            take_pending_interrupt();
            reporter.finished(jobs[i], convert_job(jobs[i], settings));
        }
    };
    {
        std::vector<std::jthread> threads;
        Opening opening(started);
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
        opening.open();
        work();
    }  // the other workers end here
    take_pending_interrupt();
}

}  // namespace korumi::cli
