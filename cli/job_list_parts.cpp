/*
 * Fills in Job records from paths the caller has already worked out and cuts a list's text into
 * names, without touching the file system.
 */
#include "job_list_parts.hpp"

namespace korumi::cli {

Job stdin_job(const ConvertOptions& options) {
    return Job{"-", true, options.output, options.output == "-", false, {}};
}

Job problem_job(const std::string& name, std::string problem) {
    Job job;
    job.input = name;
    job.problem = std::move(problem);
    return job;
}

Job file_job(const ConvertOptions& options, const std::string& name, std::string beside,
             std::string below, bool nested) {
    Job job;
    job.input = name;
    if (options.has_output) {
        job.output = options.output;
        job.to_stdout = options.output == "-";
    } else if (options.directory.empty()) {
        job.output = std::move(beside);
    } else {
        job.output = std::move(below);
        // Set on this branch alone: an output named by -o or placed beside its input never asks
        // for a directory to be made.
        job.make_parent = nested;
    }
    return job;
}

std::vector<std::string> split_names(std::string_view text, char separator) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) names.emplace_back(text.substr(start, end - start));
        // With '\n', "a\n\nb" gives "a", skips the empty name at 2, takes "b" up to the text's end
        // and stops at start 5.
        start = end + 1;
    }
    return names;
}

}  // namespace korumi::cli
