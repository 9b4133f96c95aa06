/*
 * Turns each job's result into messages, a tally, a progress line and one JSON line in the report,
 * if there is one. Threads hand results to finished(), which holds the mutex while the private
 * helpers run; the helpers take no lock themselves and rely on their caller's. The progress line
 * has no newline, so it is cleared before other text is said and drawn again afterwards. A failed
 * write clears writes_ok_, which stops further report and plan lines. close() comes last, as it
 * closes the report and says the totals.
 */
#include "reporter.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "display_text.hpp"
#include "korumi/translation.hpp"
#include "system.hpp"
#include "text_lines.hpp"

namespace korumi::cli {

void report_error(const std::string& file, const std::string& reason) {
    say("korumi: " + text::shown_name(file) + ": " + text::shown_name(reason) + "\n");
}

bool write_standard_output(std::string_view text) {
    const int e = write_output_text(text);
    if (e == 0) return true;
    say(std::string("korumi: ") + translate("write error") + ": " + std::strerror(e) + "\n");
    return false;
}

Reporter::Reporter(Verbosity verbosity, std::size_t total, bool progress)
    : verbosity_(verbosity),
      total_(total),
      progress_(progress && verbosity == Verbosity::normal && total > progress_min_files),
      start_(std::chrono::steady_clock::now()) {}

Reporter::~Reporter() = default;

// Takes no lock, so it has to be called before other threads can be in finished().
void Reporter::use_report(FileStream file, const std::string& name) {
    report_ = std::move(file);
    report_name_ = name;
}

bool Reporter::writes_ok() const {
    const std::lock_guard lock(mutex_);
    return writes_ok_;
}

namespace {

const char* status_word(Outcome outcome) {
    switch (outcome) {
        case Outcome::converted:
            return "converted";
        case Outcome::skipped:
            return "skipped";
        case Outcome::failed:
            break;
    }
    return "failed";
}

// Empty text becomes a bare null, without quotes, so a job with no output is told apart from one
// written to "-".
std::string json_or_null(const std::string& text) {
    return text.empty() ? "null" : text::json_string(text);
}

}  // namespace

void Reporter::write_report(const Job& job, const JobResult& result) {
    // After the first failed write nothing more is written, so the error is said once and not for
    // each later job.
    if (!report_ || !writes_ok_) return;
    const std::string line =
        "{\"input\": " + text::json_string(job.from_stdin ? "-" : job.input) +
        ", \"output\": " + (job.to_stdout ? text::json_string("-") : json_or_null(job.output)) +
        ", \"status\": \"" + status_word(result.outcome) +
        "\", \"reason\": " + json_or_null(result.reason) +
        ", \"bytes_in\": " + std::to_string(result.bytes_in) +
        ", \"bytes_out\": " + std::to_string(result.bytes_out) + "}\n";
    // A short write may leave errno untouched. Zeroing it first keeps an older error out of the
    // message, which then ends at "write error" with no colon.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), report_.get()) == line.size() &&
        std::fflush(report_.get()) == 0)
        return;
    const int e = errno;
    writes_ok_ = false;
    clear_progress();
    report_error(report_name_, std::string(translate("write error")) + (e ? ": " : "") +
                                   (e ? std::strerror(e) : ""));
}

void Reporter::write_plan(const Job& job, const JobResult& result) {
    std::string line =
        "korumi: " + (job.from_stdin ? std::string(stdin_name) : text::shown_name(job.input));
    if (job.to_stdout || !job.output.empty())
        line += " -> " + (job.to_stdout ? std::string(stdout_name) : text::shown_name(job.output));
    // A plan that starts with "exists" reads on from the name, as in "a.bmp -> b exists"; other
    // plans follow a colon.
    line += (result.plan.starts_with("exists") ? " " : ": ") + text::shown_name(result.plan) + "\n";
    if (writes_ok_ && !write_standard_output(line)) writes_ok_ = false;
}

void Reporter::finished(const Job& job, const JobResult& result) {
    const std::lock_guard lock(mutex_);
    if (dry_run_) {
        // A dry run counts the outcome and prints the plan, then returns before the report and the
        // progress line.
        ++(result.outcome == Outcome::converted ? tally_.converted
           : result.outcome == Outcome::skipped ? tally_.skipped
                                                : tally_.failed);
        write_plan(job, result);
        return;
    }
    // Failures are said even when quiet; warnings need at least normal verbosity, and conversions
    // and skips need verbose.
    const bool speaks = result.outcome == Outcome::failed ||
                        (verbosity_ != Verbosity::quiet && !result.warnings.empty()) ||
                        verbosity_ == Verbosity::verbose;
    if (speaks) clear_progress();
    if (verbosity_ != Verbosity::quiet)
        for (const std::string& warning : result.warnings)
            say("korumi: " +
                translated("%s: warning: %s",
                           job.from_stdin ? std::string(stdin_name) : text::shown_name(job.input),
                           text::shown_name(warning)) +
                "\n");
    switch (result.outcome) {
        case Outcome::converted:
            ++tally_.converted;
            if (verbosity_ == Verbosity::verbose)
                say("korumi: " +
                    (job.from_stdin ? std::string(stdin_name) : text::shown_name(job.input)) +
                    " -> " + text::shown_name(result.file) + "\n");
            break;
        case Outcome::skipped:
            ++tally_.skipped;
            if (verbosity_ == Verbosity::verbose)
                say("korumi: " + text::shown_name(job.input) + ": skipped, " +
                    text::shown_name(result.file) + " " + result.reason + "\n");
            break;
        case Outcome::failed:
            ++tally_.failed;
            report_error(result.file, result.reason);
            break;
    }
    // Comes after the tally is raised, because show_progress() counts this job as done.
    write_report(job, result);
    show_progress(job);
}

void Reporter::note(const std::string& text) {
    if (verbosity_ != Verbosity::verbose) return;
    const std::lock_guard lock(mutex_);
    clear_progress();
    say("korumi: " + text + "\n");
}

void Reporter::clear_progress() {
    if (!progress_shown_) return;
    // Returns to the first column and erases to the end of the line.
    say_now("\r\033[K");
    progress_shown_ = false;
}

void Reporter::show_progress(const Job& job) {
    if (!progress_) return;
    const std::size_t done = tally_.converted + tally_.skipped + tally_.failed;
    const auto now = std::chrono::steady_clock::now();
    // Redraws are held to one per progress_interval, except when no line is showing, as after a
    // message, or when the last file is done.
    if (progress_shown_ && done < total_ && now - last_drawn_ < progress_interval) return;
    clear_progress();
    last_drawn_ = now;
    std::string rate;
    const std::chrono::duration<double> elapsed = now - start_;
    // The rate waits until enough time has passed to mean something: 30 files in 12 seconds then
    // show as ", 2.5 files/s".
    if (elapsed > progress_rate_after) {
        char text[48];
        std::snprintf(text, sizeof text, ", %.1f files/s",
                      static_cast<double>(done) / elapsed.count());
        rate = text;
    }
    say_now("korumi: " + std::to_string(done) + "/" + std::to_string(total_) + " " +
            text::shown_name(job.input) + rate);
    progress_shown_ = true;
}

void Reporter::close(bool batch) {
    const std::lock_guard lock(mutex_);
    clear_progress();
    // release() gives up ownership, so the stream is not closed a second time by its deleter. The
    // close stands before the writes_ok_ test so that it happens even after a failed write, whose
    // error has already been said.
    if (report_ && std::fclose(report_.release()) != 0 && writes_ok_) {
        writes_ok_ = false;
        report_error(report_name_,
                     std::string(translate("write error")) + ": " + std::strerror(errno));
    }
    // The tally is read directly here, since tally() would lock the mutex this thread already
    // holds.
    if (batch && verbosity_ != Verbosity::quiet && !dry_run_)
        say("korumi: " +
            translated("%zu converted, %zu skipped, %zu failed", tally_.converted, tally_.skipped,
                       tally_.failed) +
            "\n");
}

Tally Reporter::tally() const {
    const std::lock_guard lock(mutex_);
    return tally_;
}

}  // namespace korumi::cli
