// The command line of korumi, parsed and checked. Nothing here touches a file except the
// list of --files-from, which is read later by the job list.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "background.hpp"

namespace korumi::cli {

enum class Command { help, version, tomag, tobmp, topng, thumbnail, info };
enum class Clobber { refuse, force, skip };  // default, -f, -n
enum class Verbosity { quiet, normal, verbose };

// thumbnail -s: the freedesktop thumbnail sizes are 128 ("normal") to 1024 ("xx-large");
// more than this is no thumbnail, and the limit keeps a mistyped number from asking for
// gigabytes.
inline constexpr unsigned default_thumbnail_size = 128;
inline constexpr unsigned max_thumbnail_size = 4096;

// Operands whose wildcards the tool expanded (Windows) and that matched no file: the
// operand, kept among the operands, and why it names none.
using RefusedOperands = std::map<std::string, std::string>;

struct ConvertOptions {
    std::vector<std::string> operands;
    RefusedOperands refused_operands;
    bool has_output = false;  // -o FILE
    std::string output;
    std::string directory;  // -d DIR; empty: beside the input
    bool has_files_from = false;
    std::string files_from;       // --files-from LIST; "-" for standard input
    bool null_separated = false;  // -0: the names of LIST end with NUL bytes, not lines
    bool recursive = false;
    Clobber clobber = Clobber::refuse;
    Verbosity verbosity = Verbosity::normal;
    unsigned jobs = 0;  // 0: one per processor
    std::string temp_parent;
    bool preserve = false;    // --preserve: outputs get their input's modification time
    bool dry_run = false;     // --dry-run: say what would be written, write nothing
    bool has_report = false;  // --report FILE
    std::string report;       // one JSON line per input goes there
    std::string header_text;  // tomag: the complete header text, CP932
    unsigned depth = 0;       // tomag --depth: 4 or 8; 0 chooses by the indices used
    unsigned colours = 0;     // tomag --colours: 16 or 256 reduces pictures of more
    bool dither = false;      // tomag --dither: Floyd-Steinberg while reducing
    std::optional<picture::Rgb> background;  // tomag --background: transparency put onto it
    bool exact_levels = false;               // tomag --exact-levels: palette levels as given
    bool aspect = false;                     // topng --aspect: a 200-line picture's lines doubled
    unsigned thumbnail_size = default_thumbnail_size;  // thumbnail -s: the larger side
};

struct InfoOptions {
    std::vector<std::string> operands;
    RefusedOperands refused_operands;
    bool json = false;
};

struct CommandLine {
    Command command = Command::help;
    ConvertOptions convert;
    InfoOptions info;
};

struct ParsedCommandLine {
    CommandLine line;
    std::string usage_error;  // not empty: the command line is wrong, and why
    // Said before the work begins ("korumi: warning: ..."), unless -q: a header text cut to
    // its field, and what was kept of it, in the locale's encoding.
    std::vector<std::string> warnings;
};

ParsedCommandLine parse_command_line(int argc, const char* const* argv);

}  // namespace korumi::cli
