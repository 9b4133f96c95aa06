/*
 * Builds the --help and --version texts as strings, leaving the printing to the caller. help_text
 * walks the option table once from front to back: option_lines formats one option and moves the
 * shared index past its entries, while the scopes on either side of that index decide where a
 * section heading goes. The layout therefore depends on the order of the table: the names of one
 * option have to stand together, and so do the options of one section. Wording that differs
 * between systems comes from system_texts.
 */
#include "help_text.hpp"

#include <string_view>

#include "build_features.hpp"
#include "option_table.hpp"
#include "system.hpp"

namespace korumi::cli {
namespace {

constexpr const char* usage =
    "usage: korumi tomag [OPTIONS] BMP...   BMP files (16 or 256 colours) to MAG\n"
    "       korumi tomag [OPTIONS] PNG...   PNG files (at most 256 colours) to MAG\n"
    "       korumi tobmp [OPTIONS] MAG...   MAG files to BMP\n"
    "       korumi topng [OPTIONS] MAG...   MAG files to indexed PNG\n"
    "       korumi thumbnail [-s SIZE] MAG PNG\n"
    "                                       an RGB PNG thumbnail of a MAG file\n"
    "       korumi info [--json] FILE...    what a BMP, MAG or PNG file holds\n"
    "       korumi tomag BMP MAG            the same as: korumi tomag -o MAG BMP\n"
    "       korumi tobmp MAG BMP            the same as: korumi tobmp -o BMP MAG\n"
    "       korumi topng MAG PNG            the same as: korumi topng -o PNG MAG\n"
    "\n"
    "Each output goes beside its input with the extension changed (.mag / .bmp / .png).\n";

constexpr const char* end_of_options = "  --                    the end of the options\n";

// Kept apart from exit_status because help_text puts the system's note on header encoding between
// the two.
constexpr const char* closing =
    "\n"
    "An input '-' reads standard input and needs -o; 'info -' describes standard input.\n";

constexpr const char* exit_status =
    "Exit status: 0 every file converted or skipped, 1 a file failed, 2 a usage error,\n"
    "130 interrupted (Ctrl+C).\n"
    "\n"
    "examples: korumi tomag --user TARO --memo \"first try\" picture.bmp\n"
    "          korumi tobmp -r -d bmp mag\n"
    "          korumi tomag - -o - < a.bmp > a.mag\n"
    "          korumi tomag --colours 256 --dither photo.png\n"
    "          korumi topng --aspect -d png picture.mag\n"
    "          korumi thumbnail -s 256 picture.mag picture-thumb.png\n";

// The descriptions start in this column; a longer name stands on a line of its own.
constexpr std::size_t description_column = 24;

// The heading of each scope's options; the options of every conversion have none.
const char* heading(Scope scope) {
    switch (scope) {
        case Scope::convert:
        case Scope::messages:
            return nullptr;
        case Scope::tomag:
            return "tomag only:\n";
        case Scope::topng:
            return "topng only:\n";
        case Scope::thumbnail:
            return "thumbnail only (PNG is replaced if it exists; -q and -v apply too):\n";
        case Scope::info:
            return "info only:\n";
        case Scope::all:
            return "any command:\n";
    }
    return nullptr;
}

// Compares pointers, not wording: convert and messages both give nullptr, so their options run on
// as one section even where the two scopes alternate in the table.
bool same_section(Scope a, Scope b) {
    return heading(a) == heading(b);
}

// "-o, --output FILE".
std::string shown_name(const OptionEntry& entry) {
    std::string name;
    // A zero short_name means the option has only its long name, which then starts the line
    // without padding.
    if (entry.short_name) name.append("-").append(1, entry.short_name).append(", ");
    name.append("--").append(entry.long_name);
    if (entry.takes_value()) name.append(" ").append(entry.value);
    return name;
}

const char* note_text(SystemNote note) {
    switch (note) {
        case SystemNote::none:
            return "";
        case SystemNote::temp_default:
            return system_texts.temp_default;
        case SystemNote::list_names:
            return system_texts.list_names;
    }
    return "";
}

// The names (a second name of the same option beside the first) and the description of
// the option at `i`; `i` moves past its entries.
std::string option_lines(std::size_t& i) {
    const OptionEntry& entry = option_table[i++];
    std::string names = shown_name(entry);
    // Only neighbouring entries with the same opt are joined, and the help and note printed are
    // those of the first, so a second name's own help does not appear.
    while (i < option_table.size() && option_table[i].opt == entry.opt)
        names += ", " + shown_name(option_table[i++]);
    std::string description(entry.help);
    // The note's text carries no newline of its own; the one added here makes it a further line of
    // the description.
    if (const std::string_view note = note_text(entry.note); !note.empty())
        description += std::string(note) + "\n";
    // With the indent, "-o, --output FILE" takes 2 + 17 = 19 characters and gets 5 spaces. Names
    // of 22 characters or more reach column 24 and push the description to the next line, so at
    // least one space always separates the two.
    std::string text = "  " + names;
    if (text.size() < description_column)
        text.append(description_column - text.size(), ' ');
    else
        text += "\n" + std::string(description_column, ' ');
    // Every description line, the last included, has to end in a newline: start moves on from the
    // newline found, and the loop ends only once it has passed the last one. The first line is not
    // indented, as the padding above has already brought it to the column.
    for (std::size_t start = 0; start < description.size();) {
        const std::size_t end = description.find('\n', start);
        if (start > 0) text.append(description_column, ' ');
        text += description.substr(start, end - start + 1);
        start = end + 1;
    }
    return text;
}

}  // namespace

std::string help_text() {
    std::string text = usage;
    for (std::size_t i = 0; i < option_table.size();) {
        const Scope scope = option_table[i].scope;
        // Entry i - 1 is the last one option_lines consumed. The table has to begin with the
        // options that have no heading, since no heading is written for entry 0, and must not
        // return to them after a headed section, where heading() would give a null pointer to
        // append.
        if (i > 0 && !same_section(option_table[i - 1].scope, scope)) {
            // "--" closes the section without a heading, so it is written once, on leaving that
            // section.
            if (!heading(option_table[i - 1].scope)) text += end_of_options;
            text += heading(scope);
        }
        text += option_lines(i);
    }
    text += closing;
    text += system_texts.header_encoding;
    text += "\n";
    text += exit_status;
    return text;
}

// The version macros have to be string literals, as they are joined to their neighbours at compile
// time. name_in_version lands inside the parentheses, after the library version.
std::string version_text() {
    return std::string("korumi " KORUMI_PROGRAM_VERSION " (library " KORUMI_LIBRARY_VERSION) +
           system_texts.name_in_version + ")\n" + build_features_text() + build_licence_text();
}

}  // namespace korumi::cli
