/*
 * Turns the argument vector into a ParsedCommandLine: a command with its options, or the text of a
 * usage error. The first argument fixes the command; Parser then walks the rest against
 * option_table and stores each value straight into the result. Only afterwards come the steps that
 * need the whole line: wildcards are expanded, a trailing output name is split off, combinations
 * are checked and the header text of tomag is built. An empty usage_error means success
 * throughout, so each later step runs only while it is still empty.
 */
#include "command_line.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

#include "build_features.hpp"
#include "display_text.hpp"
#include "korumi/mag_format.hpp"
#include "locale_cp932.hpp"
#include "option_table.hpp"
#include "png_codec.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

// More workers than this could not all be busy on any machine we run on; the limit keeps
// a mistyped number from asking for millions of threads.
constexpr unsigned max_jobs = 1024;

// Scopes can nest: `messages` is whatever `convert` covers plus thumbnail. Help and version belong
// to no scope but `all`.
bool applies(Scope scope, Command command) {
    switch (scope) {
        case Scope::convert:
            return command == Command::tomag || command == Command::tobmp ||
                   command == Command::topng;
        case Scope::messages:
            return applies(Scope::convert, command) || command == Command::thumbnail;
        case Scope::tomag:
            return command == Command::tomag;
        case Scope::topng:
            return command == Command::topng;
        case Scope::thumbnail:
            return command == Command::thumbnail;
        case Scope::info:
            return command == Command::info;
        case Scope::all:
            return true;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Scope lacks its case.
    return false;
}

const char* command_name(Command command) {
    switch (command) {
        case Command::tomag:
            return "tomag";
        case Command::tobmp:
            return "tobmp";
        case Command::topng:
            return "topng";
        case Command::thumbnail:
            return "thumbnail";
        default:
            return "info";
    }
}

bool has_extension(std::string_view name, std::string_view ext) {
    // The name must be longer than the extension, so a file called just ".mag" does not count as
    // having one.
    if (name.size() <= ext.size()) return false;
    return std::equal(ext.begin(), ext.end(), name.end() - static_cast<std::ptrdiff_t>(ext.size()),
                      [](char a, char b) {
                          // tolower() is undefined for negative values other than EOF, and bytes
                          // of a non-ASCII name can be negative where char is signed; hence the
                          // casts.
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

// The values of --machine, --user and --memo as typed, in the locale's encoding. They wait here
// until the whole line has parsed, then build_header() converts them; a repeated option replaces
// its earlier value.
struct HeaderTexts {
    std::string machine, user, memo;
};

// Walks the arguments after the command, option by option.
class Parser {
public:
    Parser(int argc, const char* const* argv, ParsedCommandLine& out)
        : argc_(argc), argv_(argv), out_(out) {}

    // long_option() and short_options() return the index of the last argument they used, so the
    // loop's ++i also steps over a value that stood in an argument of its own. The loop ends at
    // the first usage error.
    void run(int first) {
        bool options_done = false;
        for (int i = first; i < argc_ && ok(); ++i) {
            const std::string_view arg = argv_[i];
            // Only the first "--" is dropped; a later one is an operand like everything after it.
            // A lone "-" is an operand too, and the test for an empty argument must come before
            // arg[0] is read.
            if (!options_done && arg == "--")
                options_done = true;
            else if (options_done || arg == "-" || arg.empty() || arg[0] != '-')
                operands().emplace_back(arg);
            else if (arg.starts_with("--"))
                i = long_option(arg.substr(2), i);
            else
                i = short_options(arg.substr(1), i);
        }
    }
    // The error text itself is the parser's state: there is no separate flag, so an error must
    // never be reported with an empty message.
    bool ok() const { return out_.usage_error.empty(); }
    HeaderTexts texts;

private:
    // The list depends on the command, which therefore has to be set before run() meets an
    // operand.
    std::vector<std::string>& operands() {
        CommandLine& line = out_.line;
        return line.command == Command::info ? line.info.operands : line.convert.operands;
    }
    // The first error wins. Callers may carry on after a failure and report again without hiding
    // the original cause.
    void fail(std::string message) {
        if (ok()) out_.usage_error = std::move(message);
    }

    int long_option(std::string_view body, int i) {
        // Without "=", find() gives npos and substr(0, npos) is the whole body. In "output=a=b"
        // only the first "=" splits, so the value is "a=b".
        const std::size_t eq = body.find('=');
        const std::string_view name = body.substr(0, eq);
        // The name has to match in full; abbreviated long options are unknown.
        const auto entry = std::find_if(option_table.begin(), option_table.end(),
                                        [&](const OptionEntry& s) { return s.long_name == name; });
        const std::string shown = "--" + std::string(name);
        if (entry == option_table.end()) {
            fail("unknown option " + shown);
            return i;
        }
        if (!entry->takes_value()) {
            // No return is needed here: apply() still runs, but this message is kept and the usage
            // error ends the parse.
            if (eq != std::string_view::npos) fail("option " + shown + " takes no value");
            apply(*entry, shown, {});
            return i;
        }
        // "--output=" hands on an empty value rather than taking the next argument, which leaves
        // it to the option's own check to refuse it.
        if (eq != std::string_view::npos) {
            apply(*entry, shown, body.substr(eq + 1));
            return i;
        }
        return take_value(*entry, shown, i);
    }

    // Letters without a value can be joined, and the first one that takes a value ends the
    // cluster. "-foa.mag" sets -f and gives -o the rest, "a.mag"; in "-fo a.mag" the value is the
    // next argument.
    int short_options(std::string_view cluster, int i) {
        for (std::size_t k = 0; k < cluster.size() && ok(); ++k) {
            const auto entry =
                std::find_if(option_table.begin(), option_table.end(),
                             [&](const OptionEntry& s) { return s.short_name == cluster[k]; });
            const std::string shown = std::string("-") + cluster[k];
            if (entry == option_table.end()) {
                fail("unknown option " + shown);
            } else if (!entry->takes_value()) {
                apply(*entry, shown, {});
            } else if (k + 1 < cluster.size()) {
                // The rest is taken as it stands, so "-o=x" means the value "=x", unlike the long
                // form.
                apply(*entry, shown, cluster.substr(k + 1));
                return i;
            } else {
                return take_value(*entry, shown, i);
            }
        }
        return i;
    }

    // The next argument is the value whatever it looks like, even "--" or one that starts with a
    // dash. Returning its index keeps run() from reading it again as an option or operand.
    int take_value(const OptionEntry& entry, const std::string& shown, int i) {
        if (i + 1 >= argc_) {
            fail("option " + shown + " needs a value");
            return i;
        }
        apply(entry, shown, argv_[i + 1]);
        return i + 1;
    }

    void apply(const OptionEntry& entry, const std::string& shown, std::string_view value) {
        CommandLine& line = out_.line;
        // Checked before anything is stored, so an option of another command leaves no trace in
        // the result.
        if (!applies(entry.scope, line.command)) {
            fail("option " + shown + " does not apply to " + command_name(line.command));
            return;
        }
        ConvertOptions& c = line.convert;
        switch (entry.opt) {
            case Opt::output:
                // The flag is kept apart from the name so that an empty -o value can be told from
                // no -o at all; check_convert() refuses the empty one.
                c.has_output = true;
                c.output = value;
                break;
            case Opt::directory:
                c.directory = value;
                if (value.empty()) fail("option " + shown + " needs a directory");
                break;
            case Opt::recursive:
                c.recursive = true;
                break;
            case Opt::files_from:
                c.has_files_from = true;
                c.files_from = value;
                if (value.empty()) fail("option " + shown + " needs a file name");
                break;
            case Opt::null:
                c.null_separated = true;
                break;
            case Opt::force:
                c.clobber = Clobber::force;
                // `clobber` holds only the latest choice, so the two flags remember that both
                // options were given.
                seen_force_ = true;
                break;
            case Opt::no_clobber:
                c.clobber = Clobber::skip;
                seen_skip_ = true;
                break;
            case Opt::jobs:
                c.jobs = parse_number(shown, value, max_jobs);
                break;
            case Opt::quiet:
                c.verbosity = Verbosity::quiet;
                break;
            case Opt::verbose:
                c.verbosity = Verbosity::verbose;
                break;
            case Opt::temp:
                c.temp_parent = value;
                break;
            case Opt::preserve:
                c.preserve = true;
                break;
            case Opt::dry_run:
                c.dry_run = true;
                break;
            case Opt::report:
                c.has_report = true;
                c.report = value;
                if (value.empty() || value == "-")
                    fail("option " + shown + " needs a file name (not -)");
                break;
            case Opt::machine:
                texts.machine = value;
                break;
            case Opt::user:
                texts.user = value;
                break;
            case Opt::memo:
                texts.memo = value;
                break;
            case Opt::depth:
                c.depth = parse_choice(shown, value, 4, 8);
                break;
            case Opt::colours:
                c.colours = parse_choice(shown, value, 16, 256);
                // A bad number is reported ahead of a missing reducer, because parse_choice() has
                // failed first and the first message stays.
                if (!build_colour_reducer())
                    fail("option " + shown + ": " + std::string(picture::reduction_unavailable));
                break;
            case Opt::dither:
                c.dither = true;
                break;
            case Opt::background:
                c.background = picture::parse_colour(value);
                if (!c.background)
                    fail("option " + shown + " needs a colour: #rrggbb, rrggbb or one of " +
                         std::string(picture::background_names));
                break;
            case Opt::exact_levels:
                c.exact_levels = true;
                break;
            case Opt::aspect:
                c.aspect = true;
                break;
            case Opt::size:
                c.thumbnail_size = parse_number(shown, value, max_thumbnail_size);
                break;
            case Opt::json:
                line.info.json = true;
                break;
            case Opt::help:
                line.command = Command::help;
                break;
            case Opt::version:
                line.command = Command::version;
                break;
        }
        // Tested after every option, so -f -n and -n -f fail alike.
        if (seen_force_ && seen_skip_) fail("options -f and -n exclude each other");
    }

    // A value that must be a number from 1 to `most`.
    unsigned parse_number(const std::string& shown, std::string_view value, unsigned most) {
        // Stays 0 when no digits are found, which the range test below would refuse as well.
        unsigned n = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // from_chars() accepts neither leading spaces nor a sign for an unsigned number, and
        // reports overflow through `ec`. The `end` test refuses trailing text: with `most` at
        // 1024, "1024" passes while "1025", "0" and "8x" fail.
        if (ec != std::errc() || end != value.data() + value.size() || n < 1 || n > most)
            fail("option " + shown + " needs a number from 1 to " + std::to_string(most));
        return n;
    }

    // A value that must be one of two numbers.
    unsigned parse_choice(const std::string& shown, std::string_view value, unsigned a,
                          unsigned b) {
        // Compared as text, not as numbers, so "08" is refused even where 8 is a choice.
        if (value == std::to_string(a)) return a;
        if (value == std::to_string(b)) return b;
        fail("option " + shown + " needs " + std::to_string(a) + " or " + std::to_string(b));
        return 0;
    }

    int argc_;
    const char* const* argv_;
    ParsedCommandLine& out_;
    // Set by -f and -n and never cleared, since a later option cannot take back an earlier one.
    bool seen_force_ = false;
    bool seen_skip_ = false;
};

// "--user cut to 17 bytes: TEXT": what was kept of a text that had to be cut, in the
// locale's encoding.
std::string cut_warning(const char* option, std::size_t most, std::string_view kept) {
    return std::string(option) + " cut to " + std::to_string(most) +
           " bytes: " + text::shown_cp932(kept);
}

// The header text of tomag in CP932, or a usage error that names the option; a warning for
// each text that had to be cut to its field.
std::string build_header(const HeaderTexts& texts, std::string& error,
                         std::vector<std::string>& warnings) {
    // All three texts go through this, but only the first problem is kept, under the name of its
    // option. A failed text becomes empty just so that the code can go on to the test of `error`.
    const auto convert = [&](const std::string& text, const char* option) -> std::string {
        text::Cp932Text result = text::locale_to_cp932(text);
        if (!result.bytes && error.empty()) error = std::string(option) + ": " + result.problem;
        return result.bytes.value_or("");
    };
    const std::string machine = convert(texts.machine, "--machine");
    const std::string user = convert(texts.user, "--user");
    const std::string memo = convert(texts.memo, "--memo");
    // Stop before composing: a text that failed to convert is empty here and would pass for one
    // that was not given.
    if (!error.empty()) return {};
    using Field = ComposedHeaderText::Field;
    ComposedHeaderText composed = compose_header_text({machine, user, memo});
    // A refused field is an error and yields no header, whereas a text that is too long is cut and
    // only warned about below.
    if (composed.refused != Field::none) {
        const char* option = composed.refused == Field::machine_code ? "--machine"
                             : composed.refused == Field::user_name  ? "--user"
                                                                     : "--memo";
        error = comment_end_refusal(option);
        return {};
    }
    if (composed.machine_code_cut)
        warnings.push_back(cut_warning("--machine", machine_code_max, composed.machine_code));
    if (composed.user_name_cut)
        warnings.push_back(cut_warning("--user", user_name_max, composed.user_name));
    // A member of a local object is not moved implicitly by return, so the move is spelled out to
    // avoid a copy.
    return std::move(composed.text);
}

// The first version's form "tomag BMP MAG" / "tobmp MAG BMP": two names, the second with
// the output's extension. As an input that second file would be its own output, so the
// two readings never compete.
void take_short_form(CommandLine& line) {
    ConvertOptions& c = line.convert;
    const std::string_view ext = line.command == Command::tomag   ? ".mag"
                                 : line.command == Command::topng ? ".png"
                                                                  : ".bmp";
    // Any option that already says where outputs go or where more inputs come from rules the short
    // form out.
    if (c.has_output || !c.directory.empty() || c.recursive || c.has_files_from ||
        c.operands.size() != 2 || !has_extension(c.operands[1], ext))
        return;
    // "tomag a.bmp b.mag" becomes the input a.bmp with the output b.mag, just as -o b.mag would
    // give. "tomag a.bmp b.bmp" never gets here and stays two inputs.
    c.has_output = true;
    c.output = c.operands[1];
    c.operands.pop_back();
}

// "thumbnail MAG PNG": the two names become the input and its output. The output is
// replaced, as -f replaces it: a thumbnailer is handed the name to write (a file manager's
// cache may hold an older thumbnail there), and only a regular file or a link to one is
// replaced even so. A file of the user's own with one name is written in place instead
// (convert_job.cpp), for the file manager that holds it open.
std::string take_thumbnail_names(ConvertOptions& c) {
    // Returns the usage error, or an empty string once the names are taken. What is left is one
    // operand with an output, the form check_convert() accepts for -o.
    if (c.operands.size() != 2) return "thumbnail takes one MAG file and the PNG file to write";
    if (c.operands[1].empty()) return "thumbnail needs a name for the PNG file";
    c.has_output = true;
    c.output = c.operands[1];
    c.operands.pop_back();
    c.clobber = Clobber::force;
    return {};
}

// Returns the first problem found, empty when there is none. An output given as a second name must
// already have been moved out of the operands, or the two names would count as two inputs.
std::string check_convert(const ConvertOptions& c) {
    const auto stdin_inputs = std::count(c.operands.begin(), c.operands.end(), "-");
    if (c.operands.empty() && !c.has_files_from) return "no input files";
    if (c.null_separated && !c.has_files_from) return "option -0 goes with --files-from";
    if (c.has_output && !c.directory.empty()) return "options -o and -d exclude each other";
    // --files-from and a recursive search can bring in more inputs than the operands show, so they
    // are refused even beside a single operand.
    if (c.has_output && (c.operands.size() != 1 || c.has_files_from || c.recursive))
        return "option -o takes exactly one input";
    if (c.has_output && c.output.empty()) return "option -o needs a file name";
    if (c.dry_run && c.has_report) return "options --dry-run and --report exclude each other";
    // One stream can serve either as a picture or as the list of names, so an operand "-" also
    // conflicts with --files-from -.
    if (stdin_inputs > 1 || (stdin_inputs == 1 && c.has_files_from && c.files_from == "-"))
        return "standard input can be read only once";
    // A directory given with -d is not enough here: the name "-" offers nothing to call the output
    // file.
    if (stdin_inputs == 1 && !c.has_output)
        return "the input - (standard input) needs -o FILE or -o -";
    // A closed stream matters only to a command line that uses it; conversions between named files
    // go ahead without it.
    if ((stdin_inputs == 1 || (c.has_files_from && c.files_from == "-")) &&
        standard_stream_was_closed(0))
        return "standard input is closed";
    if (c.has_output && c.output == "-" && standard_stream_was_closed(1))
        return "standard output is closed";
    if (c.has_output && c.output == "-" && is_terminal(1))
        return "will not write binary output to a terminal";
    return {};
}

// The file operands with their wildcards expanded where the system leaves that to the
// program; one that matches nothing stays, with the reason, for its job to fail.
void expand_operands(std::vector<std::string>& operands, RefusedOperands& refused) {
    std::vector<std::string> expanded;
    for (const std::string& operand : operands) {
        // One operand can become several names, in its own place in the order. The rules that
        // count operands therefore run after this.
        OperandNames names = expand_operand(operand);
        if (!names.problem.empty()) {
            refused.emplace(operand, std::move(names.problem));
            expanded.push_back(operand);
            continue;
        }
        for (std::string& name : names.names) expanded.push_back(std::move(name));
    }
    operands = std::move(expanded);
}

// Windows programs answer "/?" with their help, wherever it stands among the options.
bool asks_windows_help(int argc, const char* const* argv) {
    if (!name_conventions.windows) return false;
    // Starts at 1, so "/?" is found in the command's place too, and stops at "--", after which it
    // is an ordinary operand.
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (std::string_view(argv[i]) == "/?") return true;
    return false;
}

// The commands of this build, as the message of a command line without one lists them.
std::string command_list() {
    // Without a PNG codec the list omits topng and thumbnail. command_of() still knows both words,
    // so that using one is answered with the reason and not with "unknown command".
    return picture::png_codec_name() ? "tomag, tobmp, topng, thumbnail or info"
                                     : "tomag, tobmp or info";
}

// The words must match exactly, in lower case. For an unknown word the returned Command::help is
// only a filler: the caller has to look at `known` first.
Command command_of(std::string_view word, bool& known) {
    known = true;
    if (word == "tomag") return Command::tomag;
    if (word == "tobmp") return Command::tobmp;
    if (word == "topng") return Command::topng;
    if (word == "thumbnail") return Command::thumbnail;
    if (word == "info") return Command::info;
    if (word == "--help" || word == "-h") return Command::help;
    if (word == "--version") return Command::version;
    known = false;
    return Command::help;
}

}  // namespace

ParsedCommandLine parse_command_line(int argc, const char* const* argv) {
    ParsedCommandLine parsed;
    if (asks_windows_help(argc, argv)) return parsed;  // Command::help
    if (argc < 2) {
        parsed.usage_error = "no command (" + command_list() + ")";
        return parsed;
    }
    bool known = false;
    // Set before the parser runs, because each option is checked against the command and each
    // operand is filed by it.
    parsed.line.command = command_of(argv[1], known);
    if (!known) {
        parsed.usage_error = "unknown command " + std::string(argv[1]);
        return parsed;
    }
    if (parsed.line.command == Command::help || parsed.line.command == Command::version)
        return parsed;
    Parser parser(argc, argv, parsed);
    parser.run(2);
    CommandLine& line = parsed.line;
    // Help and version can also be set by an option. Returning here lets "tomag --help" succeed
    // although it names no input.
    if (!parser.ok() || line.command == Command::help || line.command == Command::version)
        return parsed;
    if (line.command == Command::info)
        expand_operands(line.info.operands, line.info.refused_operands);
    else
        expand_operands(line.convert.operands, line.convert.refused_operands);
    // A build without a PNG codec has nothing to write these with: refused before any
    // input is read, as --colours is without colour reduction.
    if ((line.command == Command::topng || line.command == Command::thumbnail) &&
        !picture::png_codec_name()) {
        parsed.usage_error = std::string("command ") + command_name(line.command) + ": " +
                             std::string(picture::png_unavailable);
        return parsed;
    }
    if (line.command == Command::info) {
        // info takes any number of files but has no output, so it needs only these two checks and
        // skips those of the conversions.
        const std::vector<std::string>& files = line.info.operands;
        if (files.empty())
            parsed.usage_error = "no input files";
        else if (std::count(files.begin(), files.end(), "-") > 1)
            parsed.usage_error = "standard input can be read only once";
        return parsed;
    }
    if (line.command == Command::thumbnail) {
        // The names are taken first because check_convert() would refuse two operands beside an
        // output.
        parsed.usage_error = take_thumbnail_names(line.convert);
        if (parsed.usage_error.empty()) parsed.usage_error = check_convert(line.convert);
        return parsed;
    }
    take_short_form(line);
    parsed.usage_error = check_convert(line.convert);
    // Zero colours stands for no --colours. The pair can only be judged now, since --dither may
    // come before --colours on the line.
    if (parsed.usage_error.empty() && line.convert.dither && !line.convert.colours)
        parsed.usage_error = "option --dither goes with --colours";
    // build_header() needs an empty error on entry: it gives up on any text already there. It may
    // set one itself, and then the header is empty.
    if (parsed.usage_error.empty() && line.command == Command::tomag)
        line.convert.header_text = build_header(parser.texts, parsed.usage_error, parsed.warnings);
    return parsed;
}

}  // namespace korumi::cli
