#include "job_list.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>

#include "unique_fd.hpp"

namespace korumi::cli {
namespace fs = std::filesystem;
namespace {

bool has_extension(const fs::path& path, const char* wanted) {
    const std::string ext = path.extension().string();
    const std::size_t size = std::strlen(wanted);
    if (ext.size() != size) return false;
    for (std::size_t i = 0; i < size; ++i)
        if (std::tolower(static_cast<unsigned char>(ext[i])) != wanted[i]) return false;
    return true;
}

std::string output_name(fs::path path, Direction direction) {
    return path.replace_extension(direction.output_extension).string();
}

class Builder {
public:
    Builder(const ConvertOptions& options, Direction direction)
        : options_(options), direction_(direction) {}

    void operand(const std::string& name) {
        if (name == "-" && !from_list_) return stdin_job();
        std::error_code ec;
        if (!fs::is_directory(name, ec)) return file_job(name, fs::path(name).filename());
        if (!options_.recursive)
            return failed_job(name, "is a directory; -r converts the files below it");
        walk(name, fs::path());
    }
    void from_list(bool on) { from_list_ = on; }
    std::vector<Job> take() { return std::move(jobs_); }

private:
    void stdin_job() {
        Job job;
        job.input = "-";
        job.from_stdin = true;
        job.output = options_.output;
        job.to_stdout = options_.output == "-";
        jobs_.push_back(std::move(job));
    }

    // `relative`: where the output goes below -d DIR.
    void file_job(const std::string& name, const fs::path& relative) {
        Job job;
        job.input = name;
        if (options_.has_output) {
            job.output = options_.output;
            job.to_stdout = options_.output == "-";
        } else if (options_.directory.empty()) {
            job.output = output_name(name, direction_);
        } else {
            job.output = output_name(fs::path(options_.directory) / relative, direction_);
            job.make_parent = relative.has_parent_path();
        }
        if (!job.to_stdout) check_duplicate(job);
        jobs_.push_back(std::move(job));
    }

    void failed_job(const std::string& name, std::string problem) {
        Job job;
        job.input = name;
        job.problem = std::move(problem);
        jobs_.push_back(std::move(job));
    }

    // Two inputs that would write the same output: the second fails instead of replacing
    // the first one's result.
    void check_duplicate(Job& job) {
        std::error_code ec;
        const std::string key = fs::absolute(job.output, ec).lexically_normal().string();
        const auto [it, fresh] = outputs_.emplace(key, job.input);
        if (!fresh)
            job.problem = "its output " + job.output + " is also the output of " + it->second;
    }

    // The matching files below `root / below`, in name order, directories included in
    // the same order.
    void walk(const fs::path& root, const fs::path& below) {
        const fs::path dir = root / below;
        std::vector<fs::directory_entry> entries;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        if (ec) return failed_job(dir.string(), "cannot read the directory: " + ec.message());
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename() < b.path().filename();
        });
        for (const fs::directory_entry& entry : entries) {
            const fs::path relative = below / entry.path().filename();
            std::error_code type_ec;
            if (entry.is_directory(type_ec) && !entry.is_symlink(type_ec))
                walk(root, relative);
            else if (entry.is_regular_file(type_ec) &&
                     has_extension(relative, direction_.input_extension))
                file_job(entry.path().string(), relative);
        }
    }

    const ConvertOptions& options_;
    Direction direction_;
    bool from_list_ = false;
    std::vector<Job> jobs_;
    std::map<std::string, std::string> outputs_;  // output path -> the input that writes it
};

// The names of a --files-from list, one a line; empty lines are skipped.
bool read_list(const std::string& list, std::vector<std::string>& names, std::string& error) {
    UniqueFd own;
    int fd = STDIN_FILENO;
    if (list != "-") {
        own = UniqueFd(::open(list.c_str(), O_RDONLY | O_CLOEXEC));
        if (!own) {
            error = list + ": " + std::strerror(errno);
            return false;
        }
        fd = own.get();
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error =
                (list == "-" ? std::string("standard input") : list) + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

}  // namespace

JobList build_job_list(const ConvertOptions& options, Direction direction) {
    JobList list;
    std::error_code ec;
    if (!options.directory.empty() && !fs::is_directory(options.directory, ec)) {
        list.usage_error = "-d " + options.directory + ": no such directory";
        return list;
    }
    std::vector<std::string> listed;
    if (options.has_files_from && !read_list(options.files_from, listed, list.usage_error))
        return list;
    Builder builder(options, direction);
    for (const std::string& name : options.operands) builder.operand(name);
    builder.from_list(true);
    for (const std::string& name : listed) builder.operand(name);
    list.jobs = builder.take();
    list.batch = list.jobs.size() > 1 || options.recursive || options.has_files_from;
    return list;
}

}  // namespace korumi::cli
