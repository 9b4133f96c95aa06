// One conversion from start to end: the checks of the output, a private temporary
// directory, standard input and output (both in memory), the library call and the safe
// commit.
#pragma once

#include <sys/types.h>

#include <string>

#include "command_line.hpp"
#include "job_list.hpp"

namespace korumi::cli {

struct ConvertSettings {
    bool to_mag = true;
    Clobber clobber = Clobber::refuse;
    bool explicit_output = false;  // -o FILE: a device or a pipe there is written directly
    std::string temp_parent;       // where the private temporary directories are made
    std::string header_text;       // tomag
    mode_t file_mode = 0644;       // permissions of new outputs (0666 less the umask)
};

enum class Outcome { converted, skipped, failed };

struct JobResult {
    Outcome outcome = Outcome::failed;
    std::string file;    // the file the reason is about
    std::string reason;  // failed: why; skipped: why
};

JobResult convert_job(const Job& job, const ConvertSettings& settings);

// How messages name standard input and output.
inline constexpr const char* stdin_name = "standard input";
inline constexpr const char* stdout_name = "standard output";

}  // namespace korumi::cli
