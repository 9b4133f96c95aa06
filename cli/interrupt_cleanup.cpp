/*
 * Turns an interrupting signal into an orderly end of the process. The signals are blocked and a
 * detached thread collects them with sigwait, so the cleanup runs as ordinary code that may lock
 * and allocate, which a signal handler may not. That thread takes the lock of the shared list,
 * removes what is listed and exits without letting go.
 */
#include "interrupt_cleanup.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace korumi::cli {
namespace {

sigset_t interrupting_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void wait_for_signal(sigset_t set) {
    int signal = 0;
    // On failure sigwait returns an error number and gives no signal, so the wait starts again.
    while (sigwait(&set, &signal) != 0) {
    }
    Leftovers& leftovers = Leftovers::process();
    leftovers.locked([&] {
        leftovers.remove_everything();
        char message[64];
        const int n =
            std::snprintf(message, sizeof message, "korumi: interrupted by signal %d\n", signal);
        if (n > 0) (void)!::write(STDERR_FILENO, message, static_cast<std::size_t>(n));
        // The lock stays held: no worker makes or renames anything before the end.
        ::_exit(128 + signal);
        return 0;
    });
    ::_exit(128 + signal);
}

}  // namespace

Leftovers& Leftovers::process() {
    static Leftovers* const list = new Leftovers;
    return *list;
}

void Leftovers::add(const std::string& path, bool directory) {
    entries_.push_back({path, directory});
}

void Leftovers::forget(const std::string& path) {
    std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
}

void Leftovers::remove_everything() {
    for (const Entry& e : entries_) {
        if (!e.directory) {
            ::unlink(e.path.c_str());
            continue;
        }
        // The library may still be making a file in the directory: try again then.
        for (int attempt = 0; attempt < 5; ++attempt) {
            // With an error code, remove_all reports file system errors here instead of throwing,
            // so the entries after this one still get their turn.
            std::error_code ec;
            std::filesystem::remove_all(e.path, ec);
            if (!ec) break;
        }
    }
    entries_.clear();
}

void install_interrupt_cleanup() {
    const sigset_t set = interrupting_signals();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // The new thread inherits the mask set above. Started before it, the thread could take a
    // signal with its default action, ending the program with nothing removed.
    std::thread(wait_for_signal, set).detach();
}

}  // namespace korumi::cli
