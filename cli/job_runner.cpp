#include "job_runner.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "descriptor_budget.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

// The gate the workers wait at until all are started. A mutex and a condition variable,
// not std::latch: the C++ library of the Windows build waits for atomics without the
// system's help and has been seen to miss the wake-up, leaving a batch hanging for good.
class StartGate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Opens the gate once: at open(), or when it goes (before the threads that wait at it are
// joined, whatever ends the scope).
class Opening {
public:
    explicit Opening(StartGate& gate) : gate_(gate) {}
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;
    ~Opening() { open(); }
    void open() {
        if (!open_) gate_.open();
        open_ = true;
    }

private:
    StartGate& gate_;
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
    StartGate started;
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
