// korumi info: what a BMP, MAG or PNG file says about itself, as text or as JSON. The name
// "-" reads standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "korumi/bmp_info.hpp"
#include "korumi/mag_info.hpp"
#include "png_facts.hpp"

namespace korumi::cli {

// The facts of one file, from its headers; of a MAG file also whether its picture decodes.
struct FileFacts {
    std::string file;  // the name as given; "standard input" for "-"
    enum class Kind { bmp, mag, png } kind = Kind::bmp;
    BmpInfo bmp;
    MagInfo mag;
    picture::PngFacts png;
    // A BMP that the library's file encoder refuses but `korumi tomag` reads (top-down,
    // RLE, OS/2, 1-, 2-, 16-, 24- and 32-bit): the depth of the MAG it gives (4 or 8), or 0;
    // when it refuses the file too, why (as it would say without options).
    unsigned tool_bits = 0;
    std::string tool_reason;
    std::string error;  // not empty: the file could not be described
    // Of a MAG file described: not empty when its picture does not decode (cut short,
    // sections that do not agree with its header), the decoder's reason, as tobmp gives it.
    std::string damaged;
};

// "-" reads standard input.
FileFacts read_file_facts(const std::string& file);

// Prints the facts to standard output, errors to standard error; 0 when every file was
// described, none of them a damaged MAG file, and the report written; 1 otherwise.
int run_info(const InfoOptions& options);

}  // namespace korumi::cli
