// The parts of the job list that are the same on every system (job_list.cpp on POSIX,
// windows/job_list_windows.cpp on Windows): each system only looks at its own names.
#pragma once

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

// The job list: -d checked with `is_directory(name)`, the names of --files-from read with
// `read_list(list, text, error)`, the jobs made by a `Builder` (operand(name),
// from_list(bool), take()).
template <typename Builder, typename IsDirectory, typename ReadList>
JobList assemble_job_list(const ConvertOptions& options, Direction direction,
                          IsDirectory&& is_directory, ReadList&& read_list) {
    JobList list;
    if (!options.directory.empty() && !is_directory(options.directory)) {
        list.usage_error = "-d " + shown_name(options.directory) + ": no such directory";
        return list;
    }
    std::vector<std::string> listed;
    if (options.has_files_from) {
        std::string text;
        if (!read_list(options.files_from, text, list.usage_error)) {
            list.usage_error = shown_name(list.usage_error);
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
