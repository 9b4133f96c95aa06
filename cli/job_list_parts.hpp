// The parts of the job list that are the same on every system (job_list.cpp on POSIX,
// windows/job_list_windows.cpp on Windows): each system only looks at its own names.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "display_text.hpp"
#include "job_list.hpp"

namespace korumi::cli {

// "-": standard input, written to -o.
Job stdin_job(const ConvertOptions& options);
// A job that fails without converting, for `problem`.
Job problem_job(const std::string& name, std::string problem);
// The job of the file `name`: its output is -o, else `beside` (beside the input), else
// `below` (below -d DIR; `nested`: in a directory there that may have to be made).
Job file_job(const ConvertOptions& options, const std::string& name, std::string beside,
             std::string below, bool nested);
// The names of a --files-from list's text: one a line or each ended by `separator`;
// empty names are skipped, a name is taken as it stands (a CR stays part of it).
std::vector<std::string> split_names(std::string_view text, char separator);

// The jobs of the operands and of the names of a list, in their order. `System` derives
// from it and gives path_of(name) and name_of(path) (static: a name as the system's path
// and back), walk(root) (the matching files below a directory, through add_file and
// add_failed) and check_duplicate(job) (a second job with the same output fails).
template <typename System>
class JobBuilder {
public:
    JobBuilder(const ConvertOptions& options, Direction direction)
        : options_(options), direction_(direction) {}

    void operand(const std::string& name) {
        if (name == "-" && !from_list_) return jobs_.push_back(stdin_job(options_));
        std::error_code ec;
        const std::filesystem::path path = System::path_of(name);
        if (!std::filesystem::is_directory(path, ec)) return add_file(name, path.filename());
        if (!options_.recursive)
            return add_failed(name, "is a directory; -r converts the files below it");
        static_cast<System&>(*this).walk(name);
    }
    void from_list(bool on) { from_list_ = on; }
    std::vector<Job> take() { return std::move(jobs_); }

protected:
    // `relative`: where the output goes below -d DIR.
    void add_file(const std::string& name, const std::filesystem::path& relative) {
        Job job = file_job(options_, name, output_name(System::path_of(name)),
                           output_name(System::path_of(options_.directory) / relative),
                           relative.has_parent_path());
        if (!job.to_stdout) static_cast<System&>(*this).check_duplicate(job);
        jobs_.push_back(std::move(job));
    }
    void add_failed(const std::string& name, std::string problem) {
        jobs_.push_back(problem_job(name, std::move(problem)));
    }

    const ConvertOptions& options_;
    Direction direction_;

private:
    std::string output_name(std::filesystem::path path) const {
        return System::name_of(
            path.replace_extension(System::path_of(direction_.output_extension)));
    }

    bool from_list_ = false;
    std::vector<Job> jobs_;
};

// The job list: the jobs made by a `Builder` (a JobBuilder), the names of --files-from
// read with `read_list(list, text, error)`.
template <typename Builder, typename ReadList>
JobList assemble_job_list(const ConvertOptions& options, Direction direction,
                          ReadList&& read_list) {
    JobList list;
    std::error_code ec;
    if (!options.directory.empty() &&
        !std::filesystem::is_directory(Builder::path_of(options.directory), ec)) {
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
        listed = split_names(text, options.null_separated ? '\0' : '\n');
    }
    Builder builder(options, direction);
    for (const std::string& name : options.operands) builder.operand(name);
    builder.from_list(true);
    for (const std::string& name : listed) builder.operand(name);
    list.jobs = builder.take();
    list.batch = list.jobs.size() > 1 || options.recursive || options.has_files_from;
    return list;
}

}  // namespace korumi::cli
