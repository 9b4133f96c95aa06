// korumi: converts BMP and PNG files to MAG and MAG files to BMP or PNG from the command
// line, one file or whole collections at a time, makes thumbnails of MAG files, and
// describes the files. The entry point on POSIX.
#include <langinfo.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <string_view>

#include "command_line.hpp"
#include "convert_command.hpp"
#include "run_command.hpp"
#include "system.hpp"

int main(int argc, char** argv) {
    using namespace korumi::cli;
    // First of all, before any file is opened: a closed descriptor 0, 1 or 2 gets /dev/null.
    if (!open_closed_standard_streams()) {
        std::fputs("korumi: cannot open /dev/null for a closed standard stream\n", stderr);
        return exit_failed;
    }
    ignore_write_signals();
    std::setlocale(LC_ALL, "");
    // The message catalogue gives UTF-8, which the messages carry beside names and system
    // reasons in the locale's encoding: in a locale of another encoding they stay English.
    if (std::string_view(::nl_langinfo(CODESET)) != "UTF-8") std::setlocale(LC_MESSAGES, "C");
    const mode_t mask = ::umask(0);  // read while the program has one thread
    ::umask(mask);

    return run_command(parse_command_line(argc, argv), mask);
}
