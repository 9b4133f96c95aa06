// Everything korumi says on standard error while converting: failures as
// "korumi: FILE: reason", warnings about an input as "korumi: FILE: warning: reason"
// (not with -q), with -v every file, a progress line while a batch runs on a
// terminal, and the summary at the end of a batch. Safe to call from several workers.
// Names are shown with their control characters escaped (see display_text.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "command_line.hpp"
#include "convert_job.hpp"
#include "job_list.hpp"
#include "report_file.hpp"

namespace korumi::cli {

struct Tally {
    std::size_t converted = 0;
    std::size_t skipped = 0;
    std::size_t failed = 0;
};

class Reporter {
public:
    // `progress`: whether a progress line may be shown (standard error is a terminal).
    Reporter(Verbosity verbosity, std::size_t total, bool progress);
    ~Reporter();
    Reporter(const Reporter&) = delete;
    Reporter& operator=(const Reporter&) = delete;

    // --dry-run: each input's plan goes to standard output, and nothing to standard error
    // but the failures of that output.
    void set_dry_run() { dry_run_ = true; }
    // --report FILE: one JSON line per input goes to `file` (see report_file.hpp), which
    // messages call `name`.
    void use_report(FileStream file, const std::string& name);

    void finished(const Job& job, const JobResult& result);
    // With -v: "korumi: TEXT".
    void note(const std::string& text);
    // The summary line (for batches) and the end of the progress line.
    void close(bool batch);
    Tally tally() const;
    // Whether the report and the plans of a dry run were all written.
    bool writes_ok() const;

private:
    void clear_progress();
    void show_progress(const Job& job);
    void write_report(const Job& job, const JobResult& result);
    void write_plan(const Job& job, const JobResult& result);

    mutable std::mutex mutex_;
    Verbosity verbosity_;
    std::size_t total_;
    bool progress_;
    bool progress_shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_drawn_;
    Tally tally_;
    bool dry_run_ = false;
    FileStream report_;
    std::string report_name_;
    bool writes_ok_ = true;
};

// Batches with more files than this show a progress line.
inline constexpr std::size_t progress_min_files = 4;
// The progress line is redrawn at most this often (and once more for the last file), and
// shows files per second once a batch has run this long.
inline constexpr std::chrono::milliseconds progress_interval{100};
inline constexpr std::chrono::seconds progress_rate_after{2};

// A failure message outside a conversion (usage errors, info).
void report_error(const std::string& file, const std::string& reason);

// Writes `text` to standard output and flushes it. A failed write (a full disk, a closed
// pipe) is reported as "korumi: write error: REASON"; returns whether all was written.
bool write_standard_output(std::string_view text);

}  // namespace korumi::cli
