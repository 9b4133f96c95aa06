/*
 * Routes a parsed command line to the code that serves it and hands back the exit status. A usage
 * error ends the run before any warning is said. Help, version and info return from inside the
 * switch, while the four converting commands break out of it and share one path into run_convert.
 */
#include "run_command.hpp"

#include <cstdio>

#include "convert_command.hpp"
#include "display_text.hpp"
#include "help_text.hpp"
#include "info_command.hpp"
#include "reporter.hpp"
#include "system.hpp"
#include "text_lines.hpp"

namespace korumi::cli {

int run_command(const ParsedCommandLine& parsed, mode_t umask) {
    if (!parsed.usage_error.empty()) return usage_error(text::shown_name(parsed.usage_error));
    if (parsed.line.convert.verbosity != Verbosity::quiet)
        for (const std::string& warning : parsed.warnings)
            say("korumi: warning: " + warning + "\n");
    switch (parsed.line.command) {
        case Command::help:
            // A failed write to standard output makes the exit status exit_failed.
            return write_standard_output(help_text()) ? exit_ok : exit_failed;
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
    return run_convert(parsed.line, umask);
}

}  // namespace korumi::cli
