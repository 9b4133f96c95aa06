#include "job_list.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <system_error>

#include "display_text.hpp"
#include "korumi/error.hpp"
#include "korumi/translation.hpp"
#include "list_names.hpp"
#include "name_rules.hpp"
#include "system.hpp"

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
    return os_error_text(error);
}

// What the name leads to is a directory; asked of the system's side, which takes every
// name on Windows beyond MAX_PATH too.
bool is_directory(const std::string& name) {
    return stand(name).kind == Standing::Kind::directory;
}

// A name split into the directory that holds it and its last part; false when the name
// has no last part that could be opened in a directory ("x/", "..").
bool split_name(const std::string& name, std::string& parent, std::string& last) {
    const fs::path path = path_of(name);
    last = name_of(path.filename());
    parent = path.has_parent_path() ? name_of(path.parent_path()) : std::string(1, '.');
    return !last.empty() && last != "." && last != "..";
}

// The last part of a name is one Windows keeps for a device in every folder ("con.bmp").
bool names_device(const std::string& name) {
    return name_conventions.windows && is_device_name(name_of(path_of(name).filename()));
}

constexpr const char* device_reason = KORUMI_N_("is a Windows device name");

// The jobs of the operands and of the names of a list, in their order.
class Builder {
public:
    Builder(const ConvertOptions& options, Direction direction)
        : options_(options), direction_(direction) {}

    // -d DIR, held from the start: every output goes below the directory it is now.
    void output_root(std::shared_ptr<HeldDirectory> root) { output_root_ = std::move(root); }

    void operand(const std::string& name) {
        if (const auto refused = options_.refused_operands.find(name);
            refused != options_.refused_operands.end() && !from_list_)
            return add_failed(name, refused->second);
        if (name == "-" && !from_list_) {
            Job job;
            job.input = "-";
            job.from_stdin = true;
            job.output = options_.output;
            job.to_stdout = options_.output == "-";
            if (!job.to_stdout) place_named_output(job);
            return jobs_.push_back(std::move(job));
        }
        if (names_device(name)) return add_failed(name, translate(device_reason));
        const fs::path path = path_of(name);
        if (!is_directory(name)) return add_file(name, path.filename(), nullptr, {});
        if (!options_.recursive)
            return add_failed(name, translate("is a directory; -r converts the files below it"));
        walk(name);
    }
    void from_list(bool on) { from_list_ = on; }
    std::vector<Job> take() { return std::move(jobs_); }

private:
    // `relative`: where the output goes below -d DIR. `dir`: the directory the walk found
    // the file in, as `last`; for a file named by the caller, its directory is held here.
    void add_file(const std::string& name, const fs::path& relative,
                  std::shared_ptr<HeldDirectory> dir, const std::string& last) {
        Job job;
        job.input = name;
        std::string parent;
        if (dir) {
            job.input_dir = std::move(dir);
            job.input_name = last;
        } else if (split_name(name, parent, job.input_name)) {
            job.input_dir = held(parent);
        }
        if (options_.has_output) {
            job.output = options_.output;
            job.to_stdout = options_.output == "-";
            if (!job.to_stdout) place_named_output(job);
        } else if (options_.directory.empty()) {
            job.output = output_name(path_of(name));
            if (job.input_dir) {
                job.output_dir = job.input_dir;
                job.output_name = output_name(path_of(job.input_name));
            }
        } else {
            job.output = output_name(path_of(options_.directory) / relative);
            job.make_parent = relative.has_parent_path();
            job.output_dir = output_root_;
            for (const fs::path& part : relative.parent_path())
                job.output_below.push_back(name_of(part));
            job.output_name = output_name(relative.filename());
        }
        if (!job.to_stdout) check_output_name(job);
        if (!job.to_stdout && job.problem.empty()) check_duplicate(job);
        jobs_.push_back(std::move(job));
    }
    // -o FILE: in the directory it names, held.
    void place_named_output(Job& job) {
        std::string parent;
        if (split_name(job.output, parent, job.output_name)) job.output_dir = held(parent);
    }
    // The directory named `path`, one for every file named in it.
    std::shared_ptr<HeldDirectory> held(const std::string& path) {
        std::shared_ptr<HeldDirectory>& dir = named_dirs_[path];
        if (!dir) dir = HeldDirectory::named(path, DirectoryUse::names);
        return dir;
    }
    void add_failed(const std::string& name, std::string problem) {
        Job job;
        job.input = name;
        job.problem = std::move(problem);
        jobs_.push_back(std::move(job));
    }

    // The input's name with the output's extension, its last part as the system reads it
    // (on Windows "a.bmp." is "a.bmp", and gives "a.mag").
    std::string output_name(fs::path path) const {
        if (name_conventions.windows) {
            const std::string last = name_of(path.filename());
            const std::string_view kept = without_trailing_dots(last);
            if (!kept.empty() && kept.size() != last.size())
                path.replace_filename(path_of(std::string(kept)));
        }
        return name_of(path.replace_extension(path_of(direction_.output_extension)));
    }

    // An output that Windows would take for a device ("con.mag", "COM9.mag"), named by -o
    // or made from the input's name. A bare device name given to -o ("NUL") is the device,
    // written as -o /dev/null is on Linux.
    void check_output_name(Job& job) const {
        const std::string last = name_of(path_of(job.output).filename());
        if (names_device(job.output) && last.find('.') != std::string::npos)
            job.problem = translated("its output %s is a Windows device name", job.output);
    }

    // Two inputs that would write the same output: the second fails instead of replacing
    // the first one's result. Names that differ can still be one file (a symbolic link to
    // a directory, "./a.mag", "d/../a.mag"): the system knows the output's identity.
    void check_duplicate(Job& job) {
        const auto [it, fresh] = outputs_.emplace(output_identity(job.output), job.input);
        if (!fresh)
            job.problem =
                translated("its output %s is also the output of %s", job.output, it->second);
    }

    // The entries of `dir` worth a look, in name order; 0 or the errno of the failure.
    int read_children(HeldDirectory& dir, std::vector<DirEntry>& children) const {
        const HeldDirectory::Use use = dir.use();
        if (!use) return use.error();
        const int e = read_directory(
            use.at(),
            [this](std::string_view name) {
                return has_extension(name, direction_.input_extension) ||
                       has_extension(name, direction_.other_input_extension);
            },
            children);
        std::sort(children.begin(), children.end(),
                  [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
        return e;
    }

    // The matching files below `root`, in name order, each directory's files in its place
    // among them. The walk holds one path and, for each level above, only the names still
    // to visit there, so a deep tree costs little more than its deepest path; each
    // directory is read whole before the walk goes down into it. Each is opened in the one
    // above it, never through a link, and held for the files found in it, which are opened
    // in it.
    void walk(const std::string& root) {
        struct Level {
            std::shared_ptr<HeldDirectory> dir;
            std::vector<DirEntry> children;
            std::size_t next = 0;
            std::size_t path_size = 0;      // `path` and `relative` before this level's name
            std::size_t relative_size = 0;  // was added
        };
        std::string path = root;  // the directory of the innermost level
        std::string relative;     // the same below `root`
        std::vector<Level> levels;
        const auto enter = [&](std::shared_ptr<HeldDirectory> dir, int error, std::size_t path_size,
                               std::size_t relative_size) {
            Level level{std::move(dir), {}, 0, path_size, relative_size};
            if (!error) error = read_children(*level.dir, level.children);
            if (error) {
                add_failed(path, std::string(translate("cannot read the directory")) + ": " +
                                     errno_text(error));
                path.resize(path_size);
                relative.resize(relative_size);
                return;
            }
            levels.push_back(std::move(level));
        };
        enter(HeldDirectory::named(root, DirectoryUse::listing), 0, path.size(), 0);
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.next == level.children.size()) {
                path.resize(level.path_size);
                relative.resize(level.relative_size);
                levels.pop_back();
                continue;
            }
            const DirEntry child = std::move(level.children[level.next++]);
            if (!child.directory) {
                add_file(joined(path, child.name), path_of(joined(relative, child.name)), level.dir,
                         child.name);
                continue;
            }
            const std::size_t path_size = path.size();
            const std::size_t relative_size = relative.size();
            path = joined(path, child.name);
            relative = joined(relative, child.name);
            int error = 0;
            std::shared_ptr<HeldDirectory> dir =
                HeldDirectory::below(level.dir, child.name, DirectoryUse::listing, error);
            enter(std::move(dir), error, path_size, relative_size);
        }
    }

    const ConvertOptions& options_;
    Direction direction_;
    bool from_list_ = false;
    std::shared_ptr<HeldDirectory> output_root_;
    std::map<std::string, std::shared_ptr<HeldDirectory>> named_dirs_;
    std::vector<Job> jobs_;
    std::map<std::string, std::string> outputs_;  // output identity -> the input that writes it
};

// The text of a --files-from list ("-": standard input).
bool read_list(const std::string& list, std::string& text, std::string& error) {
    UniqueFd own;
    int fd = 0;
    if (list != "-") {
        int e = 0;
        own = open_list(list, e);
        if (!own) {
            error = list + ": " + errno_text(e);
            return false;
        }
        fd = own.get();
    }
    std::uint8_t buffer[65536];
    for (;;) {
        int e = 0;
        const long long n = read_some(fd, buffer, sizeof buffer, e);
        if (n < 0) {
            error = (list == "-" ? std::string("standard input") : list) + ": " + errno_text(e);
            return false;
        }
        if (n == 0) return true;
        text.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
    }
}

}  // namespace

JobList build_job_list(const ConvertOptions& options, Direction direction) {
    JobList list;
    // By what the system finds under the name: std::filesystem takes no drive's current
    // folder ("C:") for one.
    if (!options.directory.empty() && !is_directory(options.directory)) {
        list.usage_error = "-d " + text::shown_name(options.directory) + ": no such directory";
        return list;
    }
    std::vector<std::string> listed;
    if (options.has_files_from) {
        std::string text;
        if (!read_list(options.files_from, text, list.usage_error)) {
            list.usage_error = text::shown_name(list.usage_error);
            return list;
        }
        ListNames names = list_names(text, options.null_separated ? '\0' : '\n', list_reading());
        if (!names.problem.empty()) {
            list.usage_error = text::shown_name(
                (options.files_from == "-" ? std::string("standard input") : options.files_from) +
                ": " + names.problem);
            return list;
        }
        listed = std::move(names.names);
    }
    Builder builder(options, direction);
    if (!options.directory.empty()) {
        std::shared_ptr<HeldDirectory> root =
            HeldDirectory::named(options.directory, DirectoryUse::names);
        root->pin();
        (void)root->use();  // opened now, before any output is made
        builder.output_root(std::move(root));
    }
    for (const std::string& name : options.operands) builder.operand(name);
    builder.from_list(true);
    for (const std::string& name : listed) builder.operand(name);
    list.jobs = builder.take();
    list.batch = list.jobs.size() > 1 || options.recursive || options.has_files_from;
    return list;
}

}  // namespace korumi::cli
