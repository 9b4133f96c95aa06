#include "reporter.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display_text.hpp"

namespace korumi::cli {

void report_error(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "korumi: %s: %s\n", shown_name(file).c_str(), shown_name(reason).c_str());
}

bool write_standard_output(std::string_view text) {
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() &&
        std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    const int e = errno;
    std::fprintf(stderr, "korumi: write error%s%s\n", e ? ": " : "", e ? std::strerror(e) : "");
    return false;
}

Reporter::Reporter(Verbosity verbosity, std::size_t total, bool progress)
    : verbosity_(verbosity),
      total_(total),
      progress_(progress && verbosity == Verbosity::normal && total > progress_min_files) {}

void Reporter::finished(const Job& job, const JobResult& result) {
    const std::lock_guard lock(mutex_);
    clear_progress();
    if (verbosity_ != Verbosity::quiet)
        for (const std::string& warning : result.warnings)
            std::fprintf(stderr, "korumi: %s: warning: %s\n",
                         job.from_stdin ? stdin_name : shown_name(job.input).c_str(),
                         shown_name(warning).c_str());
    switch (result.outcome) {
        case Outcome::converted:
            ++tally_.converted;
            if (verbosity_ == Verbosity::verbose)
                std::fprintf(stderr, "korumi: %s -> %s\n",
                             job.from_stdin ? stdin_name : shown_name(job.input).c_str(),
                             shown_name(result.file).c_str());
            break;
        case Outcome::skipped:
            ++tally_.skipped;
            if (verbosity_ == Verbosity::verbose)
                std::fprintf(stderr, "korumi: %s: skipped, %s %s\n", shown_name(job.input).c_str(),
                             shown_name(result.file).c_str(), result.reason.c_str());
            break;
        case Outcome::failed:
            ++tally_.failed;
            report_error(result.file, result.reason);
            break;
    }
    show_progress(job);
}

void Reporter::note(const std::string& text) {
    if (verbosity_ != Verbosity::verbose) return;
    const std::lock_guard lock(mutex_);
    clear_progress();
    std::fprintf(stderr, "korumi: %s\n", text.c_str());
}

void Reporter::clear_progress() {
    if (!progress_shown_) return;
    std::fputs("\r\033[K", stderr);
    progress_shown_ = false;
}

void Reporter::show_progress(const Job& job) {
    if (!progress_) return;
    const std::size_t done = tally_.converted + tally_.skipped + tally_.failed;
    std::fprintf(stderr, "korumi: %zu/%zu %s", done, total_, shown_name(job.input).c_str());
    std::fflush(stderr);
    progress_shown_ = true;
}

void Reporter::close(bool batch) {
    const std::lock_guard lock(mutex_);
    clear_progress();
    if (batch && verbosity_ != Verbosity::quiet)
        std::fprintf(stderr, "korumi: %zu converted, %zu skipped, %zu failed\n", tally_.converted,
                     tally_.skipped, tally_.failed);
}

Tally Reporter::tally() const {
    const std::lock_guard lock(mutex_);
    return tally_;
}

}  // namespace korumi::cli
