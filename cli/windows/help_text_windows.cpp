// help_text.hpp for korumi.exe: the options of the Windows build, which reads and writes
// no PNG, and its licence (it links neither libspng nor libimagequant).
#include "help_text.hpp"

namespace korumi::cli {

// Holds the usage text as one constant string, which the compiler joins from adjacent literals, so
// a line without its own \n would run into the next. The text contains %TEMP%, so it must be
// printed as data and never passed as a printf format. Nothing ties its facts to the code, so they
// have to be kept in step by hand: 130 is exit_interrupted (128 + 2), and the --temp default comes
// from default_temp_parent, which falls back to "." when Windows gives no folder. A const at
// namespace scope is visible to other files only if an extern declaration comes first, hence the
// include.
const char* const help_text =
    "usage: korumi tomag [OPTIONS] BMP...   BMP files (16 or 256 colours) to MAG\n"
    "       korumi tobmp [OPTIONS] MAG...   MAG files to BMP\n"
    "       korumi info [--json] FILE...    what a BMP or MAG file holds\n"
    "       korumi tomag BMP MAG            the same as: korumi tomag -o MAG BMP\n"
    "       korumi tobmp MAG BMP            the same as: korumi tobmp -o BMP MAG\n"
    "\n"
    "Each output goes beside its input with the extension changed (.mag / .bmp).\n"
    "  -o, --output FILE     the output of the one input; '-' writes standard output\n"
    "  -d, --directory DIR   put the outputs into DIR\n"
    "  -r, --recursive       convert the matching files below the folders given,\n"
    "                        keeping their layout under -d DIR\n"
    "  --files-from LIST     take the inputs from LIST, one a line, in UTF-8\n"
    "                        ('-': standard input)\n"
    "  -0, --null            the names of LIST end with NUL bytes, not lines\n"
    "  -f, --force           replace existing outputs\n"
    "  -n, --no-clobber      skip files whose output exists\n"
    "  -j, --jobs N          convert N files at a time (default: one per processor)\n"
    "  -q, --quiet           print nothing but errors\n"
    "  -v, --verbose         name every file\n"
    "  --temp DIR            folder for temporary files (default: %TEMP%)\n"
    "  -p, --preserve        give each output file its input's modification time\n"
    "  --dry-run             print what each input would become, write nothing\n"
    "  --report FILE         write one JSON line per input to FILE (not with --dry-run)\n"
    "  --                    the end of the options\n"
    "tomag only:\n"
    "  --machine TEXT        machine code of the header (at most 4 bytes)\n"
    "  --user TEXT           user name of the header (at most 17 bytes; default\n"
    "                        KAPRONE); a longer text is cut at a whole character,\n"
    "                        with a warning\n"
    "  --memo TEXT           comment of the header\n"
    "  --depth 4|8           16 or 256 colours for the BMP files that the tool reads\n"
    "                        itself (top-down, RLE, other depths)\n"
    "  --exact-levels        keep the palette levels as given (otherwise the low four\n"
    "                        bits of each level are filled)\n"
    "info only:\n"
    "  --json                one JSON array for scripts\n"
    "any command:\n"
    "  -h, --help            this text\n"
    "  --version             the version of the tool and of its library\n"
    "\n"
    "This Windows build reads and writes no PNG files (topng, PNG inputs, --colours and\n"
    "--dither): the libraries it would need are not built for Windows here.\n"
    "An input '-' reads standard input and needs -o; 'info -' describes standard input.\n"
    "Texts are written into the MAG header as CP932. Exit status: 0 every file converted\n"
    "or skipped, 1 a file failed, 2 a usage error, 130 interrupted (Ctrl+C).\n"
    "\n"
    "examples: korumi tomag --user TARO --memo \"first try\" picture.bmp\n"
    "          korumi tobmp -r -d bmp mag\n"
    "          korumi tomag - -o - < a.bmp > a.mag\n";

// The pieces are joined by the compiler, not by operator+, so both version macros must expand to
// string literals; a bare number such as 1.2 would not compile. The one literal that results
// becomes the returned std::string. With "1.2" and "1.0" as the macros, the first line would read:
// korumi 1.2 (library 1.0, Windows). Both lines end with \n, so a caller need not add one.
std::string version_text() {
    return "korumi " KORUMI_PROGRAM_VERSION " (library " KORUMI_LIBRARY_VERSION
           ", Windows)\n"
           "This program and its library are under the MIT License: see the file LICENSE.\n";
}

}  // namespace korumi::cli
