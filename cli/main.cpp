// korumi: converts BMP files to MAG and MAG files to BMP from the command line, one file
// or whole collections at a time, and describes both kinds of file.
#include <sys/stat.h>

#include <clocale>
#include <cstdio>

#include "command_line.hpp"
#include "convert_command.hpp"
#include "help_text.hpp"
#include "info_command.hpp"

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
    return run_convert(parsed.line, mask);
}
