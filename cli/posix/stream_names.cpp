// The names of this process's own standard streams on POSIX, known by what they lead to
// rather than by their spelling: "/dev/stdout", "//dev/stdout", "/dev/./stdout", a link
// to any of them, "/proc/self/fd/1" and "/proc/thread-self/fd/1" are all descriptor 1.
// Such a name opened, created or renamed over would reopen the file behind the descriptor
// or replace the system's link; written as the descriptor, it is what the user meant.
// And the directories of the devices and the processes themselves, where no file is made.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <string_view>

#include "system.hpp"

namespace korumi::cli {
namespace {

// Links followed on the way before a name is given up, as the system counts them.
constexpr int most_links = 40;

bool is_number(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "/proc/PID" of this process, as /proc counts it and as the process counts itself (the
// two differ where /proc belongs to another PID namespace).
std::array<std::string, 2> own_process_dirs() {
    std::array<std::string, 2> dirs{"/proc/" + std::to_string(::getpid()), ""};
    char self[32];
    const ssize_t n = ::readlink("/proc/self", self, sizeof self - 1);
    if (n > 0) dirs[1] = "/proc/" + std::string(self, static_cast<std::size_t>(n));
    return dirs;
}

// A directory whose entries are this process's descriptors: /dev/fd, /proc/self/fd,
// /proc/thread-self/fd, /proc/PID/fd and /proc/PID/task/TID/fd of this process.
bool descriptor_directory(const std::string& dir) {
    if (dir == "/dev/fd" || dir == "/proc/self/fd" || dir == "/proc/thread-self/fd") return true;
    if (!dir.starts_with("/proc/") || !dir.ends_with("/fd")) return false;
    for (const std::string& own : own_process_dirs()) {
        if (own.empty() || !dir.starts_with(own)) continue;
        const std::string_view below = std::string_view(dir).substr(own.size());
        if (below == "/fd") return true;
        if (below.starts_with("/task/") && is_number(below.substr(6, below.size() - 9)))
            return true;
    }
    return false;
}

void push_parts(std::deque<std::string>& parts, std::string_view path) {
    std::deque<std::string> front;
    for (std::size_t at = 0; at <= path.size();) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        if (end > at) front.emplace_back(path.substr(at, end - at));
        at = end + 1;
    }
    parts.insert(parts.begin(), front.begin(), front.end());
}

// The descriptor the name leads to through its links, component by component, as the
// system would follow them: each link's target takes its place, "." and ".." are taken
// once the path before them holds no link. What does not exist is taken as it is spelled.
std::optional<int> descriptor_by_path(const std::string& name) {
    std::string start;
    if (!name.starts_with('/')) {
        std::error_code ec;
        start = std::filesystem::current_path(ec).string();
        if (ec) return std::nullopt;
    }
    std::deque<std::string> parts;
    push_parts(parts, name);
    push_parts(parts, start);
    std::string resolved;  // "" is the root
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            resolved.resize(resolved.rfind('/') == std::string::npos ? 0 : resolved.rfind('/'));
            continue;
        }
        if (parts.empty() && is_number(part) && descriptor_directory(resolved))
            return std::stoi(part);
        std::string next = resolved + "/" + part;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(next.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) {
            resolved = std::move(next);
            continue;
        }
        if (++links > most_links) return std::nullopt;
        const std::string_view link(target, static_cast<std::size_t>(n));
        if (link.starts_with('/')) resolved.clear();
        push_parts(parts, link);
    }
    if (resolved == "/dev/stdin") return STDIN_FILENO;
    if (resolved == "/dev/stdout") return STDOUT_FILENO;
    if (resolved == "/dev/stderr") return STDERR_FILENO;
    return std::nullopt;
}

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::optional<int> own_stream(const std::string& name) {
    if (const std::optional<int> fd = descriptor_by_path(name)) return fd;
    struct stat named {};
    if (::stat(name.c_str(), &named) != 0) return std::nullopt;
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat stream {};
        if (::fstat(fd, &stream) == 0 && same_inode(named, stream)) return fd;
    }
    return std::nullopt;
}

// /dev and /proc themselves, or a directory below them on their own file system (not one
// mounted there, such as /dev/shm), found through the directory's links.
bool in_system_tree(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::absolute(name, ec).parent_path();
    if (ec) return false;
    const std::filesystem::path real = std::filesystem::weakly_canonical(parent, ec);
    if (ec) return false;
    // The nearest directory that exists says which file system the name is on.
    std::filesystem::path existing = real;
    struct stat at {};
    while (::stat(existing.c_str(), &at) != 0) {
        if (!existing.has_relative_path()) return false;
        existing = existing.parent_path();
    }
    for (const char* root : {"/dev", "/proc"}) {
        struct stat top {};
        const std::filesystem::path below = real.lexically_relative(root);
        if (below.empty() || *below.begin() == "..") continue;
        if (::stat(root, &top) == 0 && top.st_dev == at.st_dev) return true;
    }
    return false;
}

}  // namespace korumi::cli
