// One conversion from start to end: the checks of the output, a private temporary
// directory, standard input and output (both in memory), the library call and the safe
// commit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "held_directory.hpp"
#include "job_list.hpp"
#include "picture_input.hpp"

namespace korumi::cli {

enum class Target { mag, bmp, png, thumbnail };

// The targets whose PNG file the tool makes itself, from the MAG file decoded.
inline bool writes_png(Target target) {
    return target == Target::png || target == Target::thumbnail;
}

struct ConvertSettings {
    Target target = Target::mag;
    Clobber clobber = Clobber::refuse;
    bool explicit_output = false;  // -o FILE: a device or a pipe there is written directly
    std::string temp_parent;       // where the private temporary directories are made
    std::shared_ptr<HeldDirectory> temp_dir;  // the same, held for the run (else by name)
    std::string header_text;                  // tomag
    picture::InputOptions input;              // tomag: PNG inputs and BMP variants
    bool exact_levels = false;                // tomag: palette levels as given
    unsigned threads =
        1;  // tomag: threads of one picture's flag search (x the jobs: the processors)
    bool aspect = false;          // topng: a 200-line picture's lines doubled
    unsigned thumbnail_size = 0;  // thumbnail: the larger side at most
    bool preserve = false;        // a file output gets its input's modification time
    bool dry_run = false;         // nothing is read beyond the checks, nothing written
    mode_t file_mode = 0644;      // permissions of new outputs (0666 less the umask)
};

enum class Outcome { converted, skipped, failed };

struct JobResult {
    Outcome outcome = Outcome::failed;
    std::string file;                   // the file the reason is about
    std::string reason;                 // failed: why; skipped: why
    std::vector<std::string> warnings;  // about the input, whatever the outcome
    std::uint64_t bytes_in = 0;         // the input's size, where it is known
    std::uint64_t bytes_out = 0;        // converted: the bytes written
    // A dry run: what a real run would do, after "INPUT -> OUTPUT" ("would convert",
    // "exists: would skip", "refused: REASON").
    std::string plan;
};

JobResult convert_job(const Job& job, const ConvertSettings& settings);

// How messages name standard input and output.
inline constexpr const char* stdin_name = "standard input";
inline constexpr const char* stdout_name = "standard output";

}  // namespace korumi::cli
