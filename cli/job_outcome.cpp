#include "job_outcome.hpp"

#include <cstring>

namespace korumi::cli {

JobResult job_failed(std::string file, std::string reason) {
    return {Outcome::failed, std::move(file), std::move(reason), {}, 0, 0, {}};
}

std::string errno_reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string display_input(const Job& job) {
    return job.from_stdin ? stdin_name : job.input;
}

JobResult library_failure(const Job& job, const std::string& temp_parent, const std::string& output,
                          Result result) {
    switch (result.error()) {
        case Error::cannot_create_destination:
        case Error::write_error:
            return job_failed(output, result.message());
        case Error::temp_file:
        case Error::temp_write_error:
        case Error::temp_file_changed:
        case Error::temp_file_left:
            return job_failed(temp_parent, result.message());
        default:
            return job_failed(display_input(job), result.message());
    }
}

JobResult refused_plan(JobResult result) {
    if (result.outcome == Outcome::skipped)
        result.plan = "exists: would skip";
    else if (result.reason == exists_reason)
        result.plan = "exists: would refuse (-f replaces it, -n skips it)";
    else
        result.plan = "refused: " + result.reason;
    return result;
}

}  // namespace korumi::cli
