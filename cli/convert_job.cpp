#include "convert_job.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "korumi/convert.hpp"
#include "output_commit.hpp"
#include "private_temp_dir.hpp"
#include "stream_copy.hpp"
#include "unique_fd.hpp"

namespace korumi::cli {
namespace {

constexpr const char* exists_reason = "exists; -f replaces it, -n skips it";

JobResult failed(std::string file, std::string reason) {
    return {Outcome::failed, std::move(file), std::move(reason)};
}

std::string errno_reason(const char* what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

std::string display_input(const Job& job) {
    return job.from_stdin ? stdin_name : job.input;
}
std::string display_output(const Job& job) {
    return job.to_stdout ? stdout_name : job.output;
}

// A destination that exists and is no regular file is never renamed over: a character
// device or a pipe (/dev/null, /dev/full, a FIFO) is a stream, written as standard output
// is, and anything else is refused before converting.
std::optional<JobResult> check_special_output(const Job& job, bool& stream) {
    struct stat st {};
    stream = false;
    if (job.to_stdout || ::stat(job.output.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return std::nullopt;
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
        stream = true;
        return std::nullopt;
    }
    return failed(job.output, S_ISDIR(st.st_mode) ? "is a directory" : "is not a regular file");
}

// The checks before anything is written: the input as its own output, an existing output.
std::optional<JobResult> check_output(const Job& job, Clobber clobber) {
    if (job.to_stdout) return std::nullopt;
    if (!job.from_stdin && same_file(job.input, job.output))
        return failed(job.input, "the output " + job.output + " is the input itself");
    if (clobber == Clobber::force || !name_exists(job.output)) return std::nullopt;
    if (clobber == Clobber::skip) return JobResult{Outcome::skipped, job.output, "exists"};
    return failed(job.output, exists_reason);
}

Result run_library(const ConvertSettings& settings, const std::string& input,
                   const std::string& output, const std::string& temp_dir) {
    if (settings.to_mag)
        return encode_mag(EncodeRequest{input, output, settings.header_text, temp_dir});
    return decode_bmp(DecodeRequest{input, output});
}

// The library's failures of the output side name the output, all others the input.
JobResult library_failure(const Job& job, Result result) {
    const Error e = result.error();
    const bool output_side = e == Error::cannot_create_destination || e == Error::write_error;
    return failed(output_side ? display_output(job) : display_input(job), result.text());
}

JobResult commit(const Job& job, PendingOutput& pending, Clobber clobber) {
    switch (pending.commit(clobber == Clobber::force)) {
        case PendingOutput::Commit::done:
            return {Outcome::converted, job.output, {}};
        case PendingOutput::Commit::exists:
            if (clobber == Clobber::skip) return {Outcome::skipped, job.output, "exists"};
            return failed(job.output, exists_reason);
        case PendingOutput::Commit::failed:
            break;
    }
    return failed(job.output, errno_reason("cannot rename into place", pending.error()));
}

// Converts into the private directory, then copies the result to standard output or to
// the stream the destination names.
JobResult convert_to_stream(const Job& job, const ConvertSettings& settings,
                            const std::string& input, const PrivateTempDir& temp) {
    const std::string output = temp.file("stream");
    if (Result r = run_library(settings, input, output, temp.path()); !r)
        return library_failure(job, r);
    UniqueFd device;
    if (!job.to_stdout) {
        device = UniqueFd(::open(job.output.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
        if (!device) return failed(job.output, errno_reason("cannot open", errno));
    }
    const int fd = job.to_stdout ? STDOUT_FILENO : device.get();
    if (const int e = copy_file_to_fd(output, fd))
        return failed(display_output(job), errno_reason("write error", e));
    if (!device.close()) return failed(job.output, errno_reason("write error", errno));
    return {Outcome::converted, display_output(job), {}};
}

}  // namespace

JobResult convert_job(const Job& job, const ConvertSettings& settings) {
    if (!job.problem.empty()) return failed(job.input, job.problem);
    bool stream = false;
    if (std::optional<JobResult> refused = check_special_output(job, stream)) return *refused;
    if (!stream) {
        if (std::optional<JobResult> refused = check_output(job, settings.clobber)) return *refused;
    }

    // A private directory for the encoder's temporary files and for copies of standard
    // input and output; a decode between two files needs none.
    std::optional<PrivateTempDir> private_dir;
    if (settings.to_mag || job.from_stdin || job.to_stdout || stream) {
        private_dir.emplace(settings.temp_parent);
        if (!private_dir->created())
            return failed(settings.temp_parent, errno_reason("cannot create a temporary directory",
                                                             private_dir->error()));
    }
    const std::string temp_path = private_dir ? private_dir->path() : std::string();
    std::string input = job.input;
    if (job.from_stdin) {
        input = private_dir->file("stdin");
        if (const int e = copy_fd_to_file(STDIN_FILENO, input))
            return failed(stdin_name, errno_reason("cannot copy to a temporary file", e));
    }

    if (job.to_stdout || stream) return convert_to_stream(job, settings, input, *private_dir);

    if (job.make_parent) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(job.output).parent_path(), ec);
    }
    PendingOutput pending(job.output, settings.file_mode);
    if (!pending.created()) return failed(job.output, error_text(Error::cannot_create_destination));
    if (Result r = run_library(settings, input, pending.temp_path(), temp_path); !r)
        return library_failure(job, r);
    return commit(job, pending, settings.clobber);
}

}  // namespace korumi::cli
