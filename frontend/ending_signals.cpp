#include "ending_signals.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <iterator>

namespace wkaprone {
namespace {

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGTERM};

// The end the handler writes to; -1 while no object takes the signals.
std::atomic<int> handler_fd{-1};

struct sigaction previous[std::size(kEndingSignals)];
bool taken[std::size(kEndingSignals)] = {};

extern "C" void Signal_Write(int signal) {
    const int saved = errno;
    const int fd = handler_fd.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signal);
        // A full socket already holds a signal for the loop; this one is not needed.
        (void)!::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

EndingSignals::EndingSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(fds_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &EndingSignals::Poll);
    handler_fd.store(fds_[1]);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction old {};
        if (::sigaction(kEndingSignals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = Signal_Write;
        sigemptyset(&action.sa_mask);
        // Reads and writes of a run under way go on where the signal found them.
        action.sa_flags = SA_RESTART;
        taken[i] = ::sigaction(kEndingSignals[i], &action, &previous[i]) == 0;
    }
}

EndingSignals::~EndingSignals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (taken[i]) ::sigaction(kEndingSignals[i], &previous[i], nullptr);
        taken[i] = false;
    }
    handler_fd.store(-1);
    for (const int fd : fds_) {
        if (fd >= 0) ::close(fd);
    }
}

void EndingSignals::Poll() {
    if (fds_[0] < 0) return;
    unsigned char bytes[16];
    ssize_t got = 0;
    int first = 0;
    while ((got = ::read(fds_[0], bytes, sizeof bytes)) > 0) {
        if (first == 0) first = bytes[0];
    }
    if (first == 0 || signal_ != 0) return;
    signal_ = first;
    emit Arrived(signal_);
}

}  // namespace wkaprone
