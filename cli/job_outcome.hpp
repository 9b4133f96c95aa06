// The texts of a conversion's result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert_job.hpp"
#include "input_file.hpp"
#include "korumi/error.hpp"
#include "korumi/translation.hpp"

namespace korumi::cli {

// The English texts; the messages give them translated (translate()).
inline constexpr const char* exists_reason = KORUMI_N_("exists; -f replaces it, -n skips it");
// An output (or the report) that would be a new file among the system's devices.
inline constexpr const char* system_tree_reason =
    KORUMI_N_("is in /dev or /proc, where korumi creates no file");

JobResult job_failed(std::string file, std::string reason);
// "WHAT: the system's reason", WHAT (English) in the user's language.
std::string errno_reason(const char* what, int error);
// The input as messages name it.
std::string display_input(const Job& job);
// A failure of the library: one of the output side names `output`, one of the temporary
// files `temp_parent`, all others the input.
JobResult library_failure(const Job& job, const std::string& temp_parent, const std::string& output,
                          Result result);
// Why the opened input `in` of a job cannot be converted: it did not open, or it is no
// regular file.
std::optional<JobResult> input_refusal(const Job& job, const InputFile& in);
// Standard input taken whole into `bytes` for tomag (`for_mag`: a BMP or PNG file) or for
// tobmp and topng (a MAG file); the job's failure when it is refused.
std::optional<JobResult> read_job_stdin(bool for_mag, std::vector<std::uint8_t>& bytes);
// A dry run's plan for a job refused before any conversion.
JobResult refused_plan(JobResult result);
// A dry run's plan for a job that passed the checks; `replaces`: its output exists.
JobResult planned(std::string output, bool replaces);

}  // namespace korumi::cli
