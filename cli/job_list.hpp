// The list of conversions a command line asks for: each input with its output, from the
// operands, the directories below -r and the names of --files-from.
#pragma once

#include <string>
#include <vector>

#include "command_line.hpp"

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
};

struct JobList {
    std::vector<Job> jobs;
    bool batch = false;       // more than one input possible: a summary line at the end
    std::string usage_error;  // not empty: nothing may be converted
};

JobList build_job_list(const ConvertOptions& options, Direction direction);

}  // namespace korumi::cli
