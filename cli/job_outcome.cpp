/*
 * Builds the results a job reports when it fails, is refused or is only planned. The checks on the
 * input return no value when the job may go on and a finished result when it must stop, so the
 * caller passes that result on. Failures share one form: the name to blame and a translated
 * reason.
 */
#include "job_outcome.hpp"

#include <cstring>

#include "korumi/error.hpp"
#include "korumi/translation.hpp"
#include "png_signature.hpp"
#include "stdin_input.hpp"

namespace korumi::cli {

JobResult job_failed(std::string file, std::string reason) {
    return {Outcome::failed, std::move(file), std::move(reason), {}, 0, 0, {}};
}

std::string errno_reason(const char* what, int error) {
    return std::string(translate(what)) + ": " + os_error_text(error);
}

std::string display_input(const Job& job) {
    return job.from_stdin ? stdin_name : job.input;
}

// The error decides which name is blamed: the output when it cannot be made or written,
// `temp_parent` for trouble with temporary files, otherwise the input. An error code not listed
// here is blamed on the input.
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

std::optional<JobResult> input_refusal(const Job& job, const InputFile& in) {
    // Tested first, so that a socket gets its own reason even if it has no descriptor or is not
    // marked regular.
    if (in.socket) return job_failed(job.input, translate(socket_refusal));
    if (!in.fd) return job_failed(job.input, Result(Error::cannot_open_source, in.error).message());
    if (!in.regular) return job_failed(job.input, Result(Error::source_not_a_file).message());
    return std::nullopt;
}

std::optional<JobResult> read_job_stdin(bool for_mag, std::vector<std::uint8_t>& bytes) {
    StdinBytes in = for_mag ? read_stdin_input(0, {"BM", picture::png_signature})
                            : read_stdin_input(0, {"MAKI02  "});
    // `bytes` is set only on success; after an error it keeps what the caller had in it.
    if (!in.error.empty()) {
        if (in.wrong_signature)
            return job_failed(stdin_name, translate(for_mag ? "neither a BMP nor a PNG file"
                                                            : error_text(Error::not_a_mag)));
        return job_failed(stdin_name, in.error);
    }
    bytes = std::move(in.bytes);
    return std::nullopt;
}

// An existing output is recognised by the reason's text, so that refusal must carry exactly
// translate(exists_reason); a different wording ends up as "refused: " and the reason.
JobResult refused_plan(JobResult result) {
    if (result.outcome == Outcome::skipped)
        result.plan = "exists: would skip";
    else if (result.reason == translate(exists_reason))
        result.plan = "exists: would refuse (-f replaces it, -n skips it)";
    else
        result.plan = "refused: " + result.reason;
    return result;
}

JobResult planned(std::string output, bool replaces) {
    JobResult result{Outcome::converted, std::move(output), {}, {}, 0, 0, {}};
    result.plan = replaces ? "exists: would replace" : "would convert";
    return result;
}

}  // namespace korumi::cli
