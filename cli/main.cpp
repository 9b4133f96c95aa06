// korumi: converts BMP and PNG files to MAG and MAG files to BMP or PNG from the command
// line, one file or whole collections at a time, makes thumbnails of MAG files, and
// describes the files.
#include <sys/stat.h>

#include <clocale>
#include <cstdio>

#include "command_line.hpp"
#include "convert_command.hpp"
#include "display_text.hpp"
#include "help_text.hpp"
#include "info_command.hpp"
#include "interrupt_cleanup.hpp"
#include "reporter.hpp"
#include "standard_streams.hpp"

int main(int argc, char** argv) {
    using namespace korumi::cli;
    // First of all, before any file is opened: a closed descriptor 0, 1 or 2 gets /dev/null.
    if (!open_closed_standard_streams()) {
        std::fputs("korumi: cannot open /dev/null for a closed standard stream\n", stderr);
        return exit_failed;
    }
    ignore_write_signals();
    std::setlocale(LC_ALL, "");
    const mode_t mask = ::umask(0);  // read while the program has one thread
    ::umask(mask);

    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.usage_error.empty()) return usage_error(shown_name(parsed.usage_error));
    switch (parsed.line.command) {
        case Command::help:
            return write_standard_output(help_text) ? exit_ok : exit_failed;
        case Command::version:
            return write_standard_output(version_text()) ? exit_ok : exit_failed;
        case Command::info:
            return run_info(parsed.line.info);
        case Command::tomag:
        case Command::tobmp:
        case Command::topng:
        case Command::thumbnail:
            break;
    }
    // An interruption removes the temporary files of the conversions under way.
    install_interrupt_cleanup();
    return run_convert(parsed.line, mask);
}
