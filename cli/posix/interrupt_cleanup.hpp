// What an interrupted run leaves behind on POSIX (install_interrupt_cleanup() and
// take_pending_interrupt() of system.hpp). Every private directory (of a hidden output or
// of a conversion's temporary files) is listed here while it exists. The signals that end
// a program and that a program may catch (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM,
// SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU) are blocked and taken by one thread of
// their own, which removes everything listed (through the directories' descriptors) and
// ends the program with 128 + the signal's number. A signal that was ignored when the
// program started (nohup, a background job of a script) stays ignored. Creating, renaming into
// place and removing a listed name happen under the list's lock, so the signal finds each name
// either still listed (and removes it) or already settled: a final name never holds a partial
// output. The workers share the lock (their steps on names of their own run side by side); the
// signal takes it alone, once every step under way is done, and no step starts after it came.
//
// The signal thread has a small stack, so it starts where a worker cannot. If even it
// cannot start, the signals stay blocked and whoever runs the conversions calls
// take_pending_interrupt() between them: a signal then waits for the conversion under
// way, but is never lost and never leaves a file behind.
#pragma once

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace korumi::cli {

class PrivateDir;

class Leftovers {
public:
    // The one list of the process. It is never destroyed, so a signal that comes while
    // the program ends still finds it.
    static Leftovers& process();

    // Runs `step` (which makes, renames or removes a listed name) with the lock shared
    // with the other workers. Once the program is ending, the step never starts.
    template <typename Step>
    auto locked(Step&& step) {
        if (ending_) std::lock_guard<std::mutex> never(end_);
        std::shared_lock<std::shared_mutex> hold(steps_);
        return step();
    }
    // Runs `step` with the lock held alone, after every step under way; for the end of
    // the program, which keeps it to the end.
    template <typename Step>
    auto alone(Step&& step) {
        std::lock_guard<std::mutex> last(end_);
        ending_ = true;
        std::unique_lock<std::shared_mutex> hold(steps_);
        return step();
    }
    // For use inside locked() or alone(): adds or drops a private directory, which is
    // listed for as long as it exists (with the descriptors it is removed through).
    void add(PrivateDir* dir);
    void forget(PrivateDir* dir);

    // Removes every listed directory; for use inside alone().
    void remove_everything();

private:
    Leftovers() = default;
    std::shared_mutex steps_;
    std::mutex end_;  // held from the end's start on, so that no new step begins
    std::atomic<bool> ending_{false};
    std::mutex list_;  // the entries, which workers change side by side
    std::vector<PrivateDir*> entries_;
};

}  // namespace korumi::cli
