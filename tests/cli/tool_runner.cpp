/*
 * Runs one program in a forked child and gathers what it writes, its exit status and its peak
 * memory. The pipes and the optional pseudo-terminal are made before the fork so that both
 * processes hold them. The child rearranges its descriptors and becomes the program, while the
 * parent closes the child's ends, moves bytes in a poll loop and reaps the child last. Draining
 * comes before waiting because a child blocked on a full pipe would not exit.
 */
#include "tool_runner.hpp"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace korumi::test {
namespace {

// Close-on-exec keeps these descriptors out of the program, which sees just the copies dup2 makes
// on 0 to 2. An end of -1 is closed, and poll skips a negative descriptor.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
    }
    void close_end(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
};

// The pseudo-terminal whose other side becomes the child's standard output or error.
struct Terminal {
    int master = -1;
    std::string slave_name;
    explicit Terminal(bool wanted) {
        if (!wanted) return;
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slave_name = ::ptsname(master);
    }
    ~Terminal() {
        if (master >= 0) ::close(master);
    }
};

// A mount namespace of this process's own, none of whose mounts reach the machine's, with
// `dir` bound over /dev.
bool enter_private_dev(const std::string& dir) {
    // The mounts are made private before the bind; in the other order the bind over /dev could
    // spread to the parent namespace.
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(dir.c_str(), "/dev", nullptr, MS_BIND, nullptr) == 0;
}

// Redirected files are opened before chdir, so relative paths start at the test's own directory,
// and the mount comes before the change of user, which would take away the right to do it. Exit
// status 125 means the mount failed, 126 another checked step and 127 the exec.
[[noreturn]] void exec_child(const std::vector<std::string>& args, const ToolOptions& options,
                             Pipe& in, Pipe& out, Pipe& err, const Terminal& terminal) {
    ::dup2(in.fd[0], STDIN_FILENO);
    ::dup2(out.fd[1], STDOUT_FILENO);
    ::dup2(err.fd[1], STDERR_FILENO);
    if (terminal.master >= 0) {
        const int slave = ::open(terminal.slave_name.c_str(), O_RDWR | O_NOCTTY);
        ::dup2(slave, options.stdout_is_terminal ? STDOUT_FILENO : STDERR_FILENO);
    }
    if (!options.stdin_path.empty()) {
        const int file = ::open(options.stdin_path.c_str(), O_RDONLY);
        if (file < 0 || ::dup2(file, STDIN_FILENO) < 0) ::_exit(126);
    }
    if (!options.stdout_path.empty()) {
        const int file = ::open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file < 0 || ::dup2(file, STDOUT_FILENO) < 0) ::_exit(126);
    }
    for (const int fd : options.closed) ::close(fd);
    if (!options.dev_dir.empty() && !enter_private_dev(options.dev_dir)) ::_exit(125);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) ::_exit(126);
    for (const std::string& e : options.env) ::putenv(const_cast<char*>(e.c_str()));
    // An ignored signal stays ignored across exec, so a write past the limit fails with EFBIG
    // instead of killing the program.
    if (options.file_size_limit > 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{static_cast<rlim_t>(options.file_size_limit),
                           static_cast<rlim_t>(options.file_size_limit)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const ToolOptions::Limit& l : options.limits) {
        const ::rlimit limit{l.value, l.value};
        if (::setrlimit(l.resource, &limit) != 0) ::_exit(126);
    }
    // Groups go first and the user last, since after setuid the process may no longer change its
    // groups.
    if (options.user != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(options.user) != 0 ||
                              ::setuid(options.user) != 0))
        ::_exit(126);
    std::vector<char*> argv;
    const std::string program = KORUMI_CLI_PATH;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

// Feeds the input and drains both outputs at the same time, so that no pipe fills up.
void exchange(Pipe& in, Pipe& out, Pipe& err, const std::string& input, ToolResult& result) {
    std::size_t written = 0;
    // Empty input closes the pipe at once, so the child reads end of file. Otherwise writes must
    // not block: a blocking write larger than the pipe would stop the draining below.
    if (input.empty())
        in.close_end(1);
    else
        ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3] = {{out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}, {in.fd[1], POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        if (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) {
            const ssize_t n = ::write(in.fd[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n < 0 || written == input.size()) in.close_end(1);
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up can arrive without POLLIN, and the read it triggers is what closes the end
            // and lets the loop finish. A terminal's master may report it by an error rather than
            // 0, hence the test for n <= 0.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Pipe& p = i == 0 ? out : err;
            char buffer[65536];
            const ssize_t n = ::read(p.fd[0], buffer, sizeof buffer);
            if (n <= 0)
                p.close_end(0);
            else
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
        }
    }
}

}  // namespace

bool private_mounts() {
    // The attempt runs in a child because unshare would move the test process itself into the new
    // namespace.
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0)
        ::_exit(::unshare(CLONE_NEWNS) == 0 &&
                        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                    ? 0
                    : 1);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ToolResult run_korumi(const std::vector<std::string>& args, const ToolOptions& options) {
    ::signal(SIGPIPE, SIG_IGN);  // a child that stops reading must not end the test
    Pipe in, out, err;
    Terminal terminal(options.stdout_is_terminal || options.stderr_is_terminal);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) exec_child(args, options, in, out, err, terminal);
    in.close_end(0);
    out.close_end(1);
    err.close_end(1);
    if (options.stderr_is_terminal) {  // what the child writes to the terminal becomes `err`
        err.close_end(0);
        // A duplicate, so that the pipe and the terminal each close a descriptor of their own.
        err.fd[0] = ::fcntl(terminal.master, F_DUPFD_CLOEXEC, 0);
    }
    ToolResult result;
    exchange(in, out, err, options.input, result);
    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.max_rss_kib = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace korumi::test
