#include "interrupt_cleanup.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include "private_dir.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

constexpr int ending_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU};

// The stack of the signal thread: it removes a few names and writes one line.
constexpr std::size_t watcher_stack = std::size_t{64} << 10;

// Set once by install_interrupt_cleanup(), before any other thread exists.
sigset_t taken_signals;
std::atomic<bool> watcher_running{false};

// The signals to take: the ending ones, less those the program was started with ignored.
sigset_t signals_to_take() {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : ending_signals) {
        struct sigaction old {};
        if (::sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaddset(&set, s);
    }
    return set;
}

[[noreturn]] void end_by_signal(int signal) {
    Leftovers& leftovers = Leftovers::process();
    leftovers.alone([&] {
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

void* wait_for_signal(void*) {
    int signal = 0;
    while (sigwait(&taken_signals, &signal) != 0) {
    }
    end_by_signal(signal);
}

// A thread attribute object, destroyed when done.
class ThreadAttributes {
public:
    ThreadAttributes() : made_(::pthread_attr_init(&attr_) == 0) {}
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;
    ~ThreadAttributes() {
        if (made_) ::pthread_attr_destroy(&attr_);
    }
    pthread_attr_t* get() { return made_ ? &attr_ : nullptr; }

private:
    pthread_attr_t attr_{};
    bool made_;
};

}  // namespace

Leftovers& Leftovers::process() {
    static Leftovers* const list = new Leftovers;
    return *list;
}

void Leftovers::add(PrivateDir* dir) {
    std::lock_guard<std::mutex> hold(list_);
    entries_.push_back(dir);
}

void Leftovers::forget(PrivateDir* dir) {
    std::lock_guard<std::mutex> hold(list_);
    std::erase(entries_, dir);
}

void Leftovers::remove_everything() {
    std::lock_guard<std::mutex> hold(list_);
    for (PrivateDir* dir : entries_) dir->remove_now();
    entries_.clear();
}

int install_interrupt_cleanup() {
    taken_signals = signals_to_take();
    ::pthread_sigmask(SIG_BLOCK, &taken_signals, nullptr);
    ThreadAttributes attributes;
    pthread_attr_t* attr = attributes.get();
    if (attr) {
        const long least = ::sysconf(_SC_THREAD_STACK_MIN);
        const std::size_t size = std::max(watcher_stack, least > 0 ? std::size_t(least) : 0);
        ::pthread_attr_setstacksize(attr, size);
        ::pthread_attr_setdetachstate(attr, PTHREAD_CREATE_DETACHED);
    }
    pthread_t thread{};
    const int e = ::pthread_create(&thread, attr, wait_for_signal, nullptr);
    if (e == 0) watcher_running = true;
    return e;
}

void take_pending_interrupt() {
    if (watcher_running) return;
    const timespec now{0, 0};
    const int signal = ::sigtimedwait(&taken_signals, nullptr, &now);
    if (signal > 0) end_by_signal(signal);
}

// The signal thread ends the program itself, under the lock that every rename into place
// takes: a conversion never sees an interruption, and has nothing to hold.
RunningConversion::RunningConversion() = default;
RunningConversion::~RunningConversion() = default;

bool interrupted() {
    return false;
}

}  // namespace korumi::cli
