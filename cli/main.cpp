// korumi: converts BMP files to MAG and MAG files to BMP from the command line, one file
// or whole collections at a time, and describes both kinds of file.
#include <signal.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>

#include "command_line.hpp"
#include "convert_command.hpp"
#include "help_text.hpp"
#include "info_command.hpp"
#include "interrupt_cleanup.hpp"

int main(int argc, char** argv) {
    using namespace korumi::cli;
    std::setlocale(LC_ALL, "");
    const mode_t mask = ::umask(0);  // read while the program has one thread
    ::umask(mask);

    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.usage_error.empty()) return usage_error(parsed.usage_error);
    switch (parsed.line.command) {
        case Command::help:
            std::fputs(help_text, stdout);
            return exit_ok;
        case Command::version:
            std::fputs(version_text().c_str(), stdout);
            return exit_ok;
        case Command::info:
            return run_info(parsed.line.info);
        case Command::tomag:
        case Command::tobmp:
            break;
    }
    // A file size limit makes a write fail (and the conversion with it) instead of
    // ending the program with its temporary files in place; an interruption removes them.
    ::signal(SIGXFSZ, SIG_IGN);
    install_interrupt_cleanup();
    return run_convert(parsed.line, mask);
}
