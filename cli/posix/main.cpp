// korumi: converts BMP and PNG files to MAG and MAG files to BMP or PNG from the command
// line, one file or whole collections at a time, makes thumbnails of MAG files, and
// describes the files. The entry point on POSIX.
#include <sys/stat.h>

#include <clocale>
#include <cstdio>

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
    const mode_t mask = ::umask(0);  // read while the program has one thread
    ::umask(mask);

    return run_command(parse_command_line(argc, argv), mask);
}
