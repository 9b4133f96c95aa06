// The list of conversions a command line asks for: each input with its output, from the
// operands, the directories below -r and the names of --files-from.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "held_directory.hpp"

namespace korumi::cli {

struct Direction {
    const char* input_extension;                  // ".bmp": the files -r picks (any letter case)
    const char* output_extension;                 // ".mag": put in place of the input's extension
    const char* other_input_extension = nullptr;  // ".png": -r picks these too
};
inline constexpr Direction to_mag{".bmp", ".mag", ".png"};
inline constexpr Direction to_bmp{".mag", ".bmp"};
inline constexpr Direction to_png{".mag", ".png"};

struct Job {
    std::string input;  // as named on the command line or found below a directory
    bool from_stdin = false;
    std::string output;
    bool to_stdout = false;
    bool make_parent = false;  // -r with -d: the output's directory may have to be made
    std::string problem;       // not empty: the job fails without converting, for this reason

    // Where the files are, in directories held for the run (held_directory.hpp): the input
    // is `input_name` in `input_dir`; the output is `output_name` in `output_dir` or, with
    // -r -d, in the directories `output_below` below it (-d DIR). Unset for standard input
    // and output, and for a name without a last part to hold (such as "x/"): the job then
    // goes by the name.
    std::shared_ptr<HeldDirectory> input_dir;
    std::string input_name;
    std::shared_ptr<HeldDirectory> output_dir;
    std::vector<std::string> output_below;
    std::string output_name;
};

struct JobList {
    std::vector<Job> jobs;
    bool batch = false;       // more than one input possible: a summary line at the end
    std::string usage_error;  // not empty: nothing may be converted
};

JobList build_job_list(const ConvertOptions& options, Direction direction);

}  // namespace korumi::cli
