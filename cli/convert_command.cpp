#include "convert_command.hpp"

#include <unistd.h>

#include <cstdio>

#include "job_list.hpp"
#include "job_runner.hpp"
#include "private_temp_dir.hpp"
#include "reporter.hpp"

namespace korumi::cli {

int usage_error(const std::string& message) {
    std::fprintf(stderr, "korumi: %s\nTry 'korumi --help' for the options.\n", message.c_str());
    return exit_usage;
}

int run_convert(const CommandLine& line, mode_t umask) {
    const ConvertOptions& options = line.convert;
    const bool making_mag = line.command == Command::tomag;
    const JobList list = build_job_list(options, making_mag ? cli::to_mag : cli::to_bmp);
    if (!list.usage_error.empty()) return usage_error(list.usage_error);

    ConvertSettings settings;
    settings.to_mag = making_mag;
    settings.clobber = options.clobber;
    settings.explicit_output = options.has_output;
    settings.temp_parent =
        options.temp_parent.empty() ? default_temp_parent() : options.temp_parent;
    settings.header_text = options.header_text;
    settings.file_mode = 0666 & ~umask;

    Reporter reporter(options.verbosity, list.jobs.size(), ::isatty(STDERR_FILENO) == 1);
    run_jobs(list.jobs, settings, options.jobs, reporter);
    reporter.close(list.batch);
    return reporter.tally().failed == 0 ? exit_ok : exit_failed;
}

}  // namespace korumi::cli
