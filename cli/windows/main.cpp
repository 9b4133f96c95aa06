// korumi.exe: the command-line tool on Windows. The command line comes as UTF-16 (wmain)
// and is held as UTF-8 from here on, like the bytes of a POSIX command line; every name
// goes back to UTF-16 at the Windows call that opens it. Messages are UTF-8 too, and are
// written to a console as characters, whatever its code page (write_text of system.hpp).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "convert_command.hpp"
#include "dropped_files.hpp"
#include "korumi/translation.hpp"
#include "run_command.hpp"
#include "system.hpp"
#include "wide_text.hpp"

int wmain(int argc, wchar_t** wargv) {
    using namespace korumi::cli;
    // Before any file is opened: binary standard streams, NUL for a missing one.
    if (!open_closed_standard_streams()) {
        std::fputs("korumi: cannot open NUL for a missing standard stream\n", stderr);
        return exit_failed;
    }
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(utf8_of(wargv[i]));
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    // New files get the folder's access list, as Windows programs' files do. Files dropped
    // on the program's icon are converted beside themselves. Started from Explorer (by a
    // drop, or a double click: no arguments), the console closes with the program, so
    // what went wrong stays on the screen until a key is pressed.
    const bool dropped = only_file_names(argc, argv.data());
    const int status = dropped ? run_dropped_files(argc, argv.data(), 0)
                               : run_command(parse_command_line(argc, argv.data()), 0);
    if (status != exit_ok && (dropped || argc < 2) && console_closes_with_program()) {
        std::fprintf(stderr, "%s\n", korumi::translate("Press a key to close this window."));
        wait_for_key();
    }
    return status;
}
