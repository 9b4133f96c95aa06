#include "job_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <system_error>

#include "display_text.hpp"
#include "job_list_parts.hpp"
#include "unique_fd.hpp"

namespace korumi::cli {
namespace fs = std::filesystem;
namespace {

bool has_extension(std::string_view name, const char* wanted) {
    if (!wanted) return false;
    const std::size_t size = std::strlen(wanted);
    // As fs::path::extension(): a name that is only the extension (".bmp") has none.
    if (name.size() <= size) return false;
    const std::string_view ext = name.substr(name.size() - size);
    for (std::size_t i = 0; i < size; ++i)
        if (std::tolower(static_cast<unsigned char>(ext[i])) != wanted[i]) return false;
    return true;
}

std::string errno_text(int error) {
    return std::strerror(error);
}

// An open directory stream, closed when done.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirStream = std::unique_ptr<DIR, DirCloser>;

// What -r looks at below a directory: its subdirectories (symbolic links to directories
// are not followed) and the files with the input extension (a symbolic link to a regular
// file counts as one).
struct Child {
    std::string name;
    bool directory = false;
};

bool links_to_regular_file(int dir_fd, const char* name) {
    struct stat st {};
    return ::fstatat(dir_fd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The children of `path` worth a look, in name order; 0 or the errno of the failure.
int read_children(const std::string& path, Direction direction, std::vector<Child>& children) {
    const DirStream dir(::opendir(path.c_str()));
    if (!dir) return errno;
    const int dir_fd = ::dirfd(dir.get());
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return errno;
            break;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            type = S_ISDIR(st.st_mode)   ? DT_DIR
                   : S_ISLNK(st.st_mode) ? DT_LNK
                   : S_ISREG(st.st_mode) ? DT_REG
                                         : DT_UNKNOWN;
        }
        if (type == DT_DIR) {
            children.push_back({name, true});
        } else if ((has_extension(name, direction.input_extension) ||
                    has_extension(name, direction.other_input_extension)) &&
                   (type == DT_REG || (type == DT_LNK && links_to_regular_file(dir_fd, name)))) {
            children.push_back({name, false});
        }
    }
    std::sort(children.begin(), children.end(),
              [](const Child& a, const Child& b) { return a.name < b.name; });
    return 0;
}

// `base` and a name below it, with one separator.
std::string joined(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    return base.back() == '/' ? base + name : base + "/" + name;
}

class Builder : public JobBuilder<Builder> {
public:
    using JobBuilder::JobBuilder;
    static fs::path path_of(const std::string& name) { return fs::path(name); }
    static std::string name_of(const fs::path& path) { return path.string(); }

private:
    friend class JobBuilder<Builder>;

    // Two inputs that would write the same output: the second fails instead of replacing
    // the first one's result. Names that differ can still be one file (a symbolic link to
    // a directory, "./a.mag", "d/../a.mag"), so the output is known by its directory's
    // device and inode and its own name; a directory that does not exist yet (-r with -d)
    // by its nearest existing ancestor and the names below that.
    void check_duplicate(Job& job) {
        const auto [it, fresh] = outputs_.emplace(output_identity(job.output), job.input);
        if (!fresh)
            job.problem = "its output " + job.output + " is also the output of " + it->second;
    }

    std::string output_identity(const std::string& output) {
        const fs::path path(output);
        fs::path below = path.filename();
        fs::path dir = path.parent_path();
        for (;;) {
            const std::string tried = dir.empty() ? "." : dir.string();
            struct stat st {};
            if (::stat(tried.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + "/" +
                       below.lexically_normal().string();
            if (dir.empty() || !dir.has_relative_path()) break;
            below = dir.filename() / below;
            dir = dir.parent_path();
        }
        std::error_code ec;
        return fs::absolute(output, ec).lexically_normal().string();
    }

    // The matching files below `root`, in name order, each directory's files in its place
    // among them. The walk holds one path and, for each level above, only the names still
    // to visit there, so a deep tree costs little more than its deepest path; each
    // directory is read whole and closed before the walk goes down into it.
    void walk(const std::string& root) {
        struct Level {
            std::vector<Child> children;
            std::size_t next = 0;
            std::size_t path_size = 0;      // `path` and `relative` before this level's name
            std::size_t relative_size = 0;  // was added
        };
        std::string path = root;  // the directory of the innermost level
        std::string relative;     // the same below `root`
        std::vector<Level> levels;
        const auto enter = [&](std::size_t path_size, std::size_t relative_size) {
            Level level{{}, 0, path_size, relative_size};
            if (const int e = read_children(path, direction_, level.children)) {
                add_failed(path, "cannot read the directory: " + errno_text(e));
                path.resize(path_size);
                relative.resize(relative_size);
                return;
            }
            levels.push_back(std::move(level));
        };
        enter(path.size(), 0);
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.children.size()) {
                path.resize(level.path_size);
                relative.resize(level.relative_size);
                levels.pop_back();
                continue;
            }
            const Child child = std::move(level.children[level.next++]);
            if (!child.directory) {
                add_file(joined(path, child.name), fs::path(joined(relative, child.name)));
                continue;
            }
            const std::size_t path_size = path.size();
            const std::size_t relative_size = relative.size();
            path = joined(path, child.name);
            relative = joined(relative, child.name);
            enter(path_size, relative_size);
        }
    }

    std::map<std::string, std::string> outputs_;  // output identity -> the input that writes it
};

// The text of a --files-from list ("-": standard input).
bool read_list(const std::string& list, std::string& text, std::string& error) {
    UniqueFd own;
    int fd = STDIN_FILENO;
    if (list != "-") {
        own = UniqueFd(::open(list.c_str(), O_RDONLY | O_CLOEXEC));
        if (!own) {
            error = list + ": " + errno_text(errno);
            return false;
        }
        fd = own.get();
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = (list == "-" ? std::string("standard input") : list) + ": " + errno_text(errno);
            return false;
        }
        if (n == 0) return true;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

JobList build_job_list(const ConvertOptions& options, Direction direction) {
    return assemble_job_list<Builder>(options, direction, read_list);
}

}  // namespace korumi::cli
