// What an interrupted run leaves behind. Every hidden temporary output and every private
// temporary directory is listed here while it exists; SIGINT, SIGTERM and SIGHUP are
// taken by one thread of their own, which removes everything listed and ends the program
// with 128 + the signal's number. Creating, renaming into place and removing a listed
// name happen under the list's lock, so the signal finds each name either still listed
// (and removes it) or already settled: a final name never holds a partial output.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace korumi::cli {

class Leftovers {
public:
    // The one list of the process. It is never destroyed, so a signal that comes while
    // the program ends still finds it.
    static Leftovers& process();

    // Runs `step` (which makes, renames or removes a listed name) with the lock held.
    template <typename Step>
    auto locked(Step&& step) {
        std::lock_guard<std::mutex> hold(mutex_);
        return step();
    }
    // For use inside locked(): adds or drops a name.
    void add(const std::string& path, bool directory);
    void forget(const std::string& path);

    // Removes every listed name; the lock must be held.
    void remove_everything();

private:
    Leftovers() = default;
    struct Entry {
        std::string path;
        bool directory;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Blocks the three signals in the calling thread (and so in every thread it starts
// afterwards) and starts the thread that waits for them. Called once, before any worker.
void install_interrupt_cleanup();

}  // namespace korumi::cli
