// The options of korumi in one table: the parser takes them from here and --help lists
// them from here, in this order.
#pragma once

#include <array>
#include <string_view>

namespace korumi::cli {

enum class Opt {
    output,
    directory,
    recursive,
    files_from,
    null,
    force,
    no_clobber,
    jobs,
    quiet,
    verbose,
    temp,
    preserve,
    dry_run,
    report,
    machine,
    user,
    memo,
    depth,
    colours,
    dither,
    background,
    exact_levels,
    aspect,
    size,
    json,
    help,
    version
};
// Where an option applies. convert: tomag, tobmp and topng; messages: those and
// thumbnail. --help lists the options by it: those of every conversion first.
enum class Scope { convert, messages, tomag, topng, thumbnail, info, all };

// What --help adds to an option's lines from the system's texts (system.hpp).
enum class SystemNote { none, temp_default, list_names };

struct OptionEntry {
    Opt opt;
    std::string_view long_name;
    char short_name;         // 0: none
    std::string_view value;  // the name of its value in --help ("FILE"); empty: none taken
    Scope scope;
    // Its description in --help, a "\n" after each line; empty for a second name of the
    // option above it, which --help shows beside the first.
    std::string_view help;
    SystemNote note = SystemNote::none;

    bool takes_value() const { return !value.empty(); }
};

inline constexpr std::array<OptionEntry, 28> option_table = {{
    {Opt::output, "output", 'o', "FILE", Scope::convert,
     "the output of the one input; '-' writes standard output\n"},
    {Opt::directory, "directory", 'd', "DIR", Scope::convert, "put the outputs into DIR\n"},
    {Opt::recursive, "recursive", 'r', "", Scope::convert,
     "convert the matching files below the directories given,\n"
     "keeping their layout under -d DIR\n"},
    {Opt::files_from, "files-from", 0, "LIST", Scope::convert,
     "take the inputs from LIST, one a line ('-': standard input)\n", SystemNote::list_names},
    {Opt::null, "null", '0', "", Scope::convert,
     "the names of LIST end with NUL bytes, not lines\n"},
    {Opt::force, "force", 'f', "", Scope::convert, "replace existing outputs\n"},
    {Opt::no_clobber, "no-clobber", 'n', "", Scope::convert, "skip files whose output exists\n"},
    {Opt::jobs, "jobs", 'j', "N", Scope::convert,
     "convert N files at a time (default: one per processor)\n"},
    {Opt::quiet, "quiet", 'q', "", Scope::messages, "print nothing but errors\n"},
    {Opt::verbose, "verbose", 'v', "", Scope::messages, "name every file\n"},
    {Opt::temp, "temp", 0, "DIR", Scope::convert, "directory for temporary files\n",
     SystemNote::temp_default},
    {Opt::preserve, "preserve", 'p', "", Scope::convert,
     "give each output file its input's modification time\n"},
    {Opt::dry_run, "dry-run", 0, "", Scope::convert,
     "print what each input would become, write nothing\n"},
    {Opt::report, "report", 0, "FILE", Scope::convert,
     "write one JSON line per input to FILE (not with --dry-run)\n"},
    {Opt::machine, "machine", 0, "TEXT", Scope::tomag,
     "machine code of the header (at most 4 bytes)\n"},
    {Opt::user, "user", 0, "TEXT", Scope::tomag,
     "user name of the header (at most 17 bytes; default\n"
     "KAPRONE); a longer text is cut at a whole character,\n"
     "with a warning\n"},
    {Opt::memo, "memo", 0, "TEXT", Scope::tomag, "comment of the header\n"},
    {Opt::depth, "depth", 0, "4|8", Scope::tomag,
     "16 or 256 colours (default: 16 when every index used is\n"
     "below 16)\n"},
    {Opt::colours, "colours", 0, "N", Scope::tomag,
     "reduce pictures of more than N colours to N (16 or 256)\n"},
    {Opt::colours, "colors", 0, "N", Scope::tomag, ""},
    {Opt::dither, "dither", 0, "", Scope::tomag,
     "Floyd-Steinberg dithering while reducing (with --colours)\n"},
    {Opt::background, "background", 0, "COLOUR", Scope::tomag,
     "put transparent pixels of PNG files onto COLOUR (#rrggbb,\n"
     "rrggbb, black, white, grey, red, green, blue); otherwise\n"
     "partly transparent pixels are refused\n"},
    {Opt::exact_levels, "exact-levels", 0, "", Scope::tomag,
     "keep the palette levels as given (otherwise the low four\n"
     "bits of each level are filled)\n"},
    {Opt::aspect, "aspect", 0, "", Scope::topng,
     "double every line of a 200-line picture (otherwise a pHYs\n"
     "chunk gives its pixels' 1:2 shape)\n"},
    {Opt::size, "size", 's', "SIZE", Scope::thumbnail,
     "the thumbnail's larger side at most, 1 to 4096 (default 128);\n"
     "a smaller picture keeps its size, a 200-line one is shown\n"
     "at twice its height\n"},
    {Opt::json, "json", 0, "", Scope::info, "one JSON array for scripts\n"},
    {Opt::help, "help", 'h', "", Scope::all, "this text\n"},
    {Opt::version, "version", 0, "", Scope::all, "the version of the tool and of its library\n"},
}};

}  // namespace korumi::cli
