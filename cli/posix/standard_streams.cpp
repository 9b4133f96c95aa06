// The standard streams on POSIX.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "system.hpp"

namespace korumi::cli {

namespace {
bool closed_at_start[3] = {false, false, false};
}  // namespace

bool open_closed_standard_streams() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        closed_at_start[fd] = true;
        // The lower descriptors are open by now, so the lowest free one is `fd` itself.
        const int made = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (made < 0) return false;
        if (made != fd) {
            const int moved = ::dup2(made, fd);
            ::close(made);
            if (moved != fd) return false;
        }
    }
    return true;
}

bool standard_stream_was_closed(int fd) {
    return fd >= 0 && fd <= 2 && closed_at_start[fd];
}

void ignore_write_signals() {
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool is_terminal(int fd) {
    return ::isatty(fd) == 1;
}

int write_text(int fd, std::string_view text, TextUse /*use*/) {
    return write_all(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

}  // namespace korumi::cli
