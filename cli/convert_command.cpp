#include "convert_command.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "abandoned_dirs.hpp"
#include "build_features.hpp"
#include "descriptor_budget.hpp"
#include "job_list.hpp"
#include "job_runner.hpp"
#include "processor_share.hpp"
#include "report_file.hpp"
#include "reporter.hpp"
#include "system.hpp"
#include "text_lines.hpp"

namespace korumi::cli {

int usage_error(const std::string& message) {
    say("korumi: " + message + "\nTry 'korumi --help' for the options.\n");
    return exit_usage;
}

int run_convert(const CommandLine& line, mode_t umask) {
    const ConvertOptions& options = line.convert;
    const Target target = line.command == Command::tomag       ? Target::mag
                          : line.command == Command::topng     ? Target::png
                          : line.command == Command::thumbnail ? Target::thumbnail
                                                               : Target::bmp;
    share_descriptors_with_directories();
    const JobList list = build_job_list(options, target == Target::mag ? cli::to_mag
                                                 : writes_png(target)  ? cli::to_png
                                                                       : cli::to_bmp);
    if (!list.usage_error.empty()) return usage_error(list.usage_error);

    ConvertSettings settings;
    settings.target = target;
    settings.clobber = options.clobber;
    settings.explicit_output = options.has_output;
    settings.temp_parent =
        options.temp_parent.empty() ? default_temp_parent() : options.temp_parent;
    settings.temp_dir = HeldDirectory::named(settings.temp_parent, DirectoryUse::names);
    settings.temp_dir->pin();
    // What runs that were killed left there goes first, in every run that writes, whether or
    // not it makes temporary files itself (a batch of tobmp after a killed tomag).
    if (!options.dry_run) {
        if (const HeldDirectory::Use temp = settings.temp_dir->use())
            remove_abandoned_once(temp.at());
    }
    settings.header_text = options.header_text;
    settings.exact_levels = options.exact_levels;
    settings.aspect = options.aspect;
    settings.thumbnail_size = options.thumbnail_size;
    settings.preserve = options.preserve;
    settings.dry_run = options.dry_run;
    settings.input.depth = options.depth;
    settings.input.colours = options.colours;
    settings.input.dither = options.dither;
    settings.input.background = options.background;
    settings.input.reducer = build_colour_reducer();
    // The processors are shared among the conversions that run at once: libimagequant and
    // the encoder's flag search get their share of them in each, so that the threads of
    // all jobs together are at most the processors.
    settings.input.threads =
        threads_per_conversion(std::thread::hardware_concurrency(), list.jobs.size(), options.jobs);
    settings.threads = settings.input.threads;
    settings.file_mode = 0666 & ~umask;

    Reporter reporter(options.verbosity, list.jobs.size(), is_terminal(2) && !options.dry_run);
    if (options.dry_run) reporter.set_dry_run();
    // The report is checked against every file of the run before any of them is touched.
    if (options.has_report) {
        OpenedReport report = open_report(options, list.jobs);
        if (!report.file) {
            report_error(options.report, report.reason);
            return exit_failed;
        }
        reporter.use_report(std::move(report.file), options.report);
    }
    // A dry run tells the inputs in their order.
    run_jobs(list.jobs, settings, options.dry_run ? 1 : options.jobs, reporter);
    reporter.close(list.batch);
    return reporter.tally().failed == 0 && reporter.writes_ok() ? exit_ok : exit_failed;
}

}  // namespace korumi::cli
