// The standard streams on Windows: standard input and output carry bytes (binary mode; in
// text mode the C runtime would stop reading at 0x1A, which every MAG file holds, and turn
// each LF written into CR LF), and a stream that is not there (a program started without
// a console) is opened on NUL.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "system.hpp"

namespace korumi::cli {

bool open_closed_standard_streams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (_get_osfhandle(fd) < 0) {
            const int made = _wopen(L"NUL", (fd == 0 ? _O_RDONLY : _O_WRONLY) | _O_BINARY);
            if (made < 0) return false;
            if (made != fd) {
                const int moved = _dup2(made, fd);
                _close(made);
                if (moved != 0) return false;
            }
        }
        _setmode(fd, _O_BINARY);
    }
    return true;
}

// Windows has no signals for a closed pipe or a file size limit: a failed write is always
// only a failed write.
void ignore_write_signals() {}

// A console, not merely a character device: the C runtime's isatty() says yes to NUL too,
// which would refuse `-o -` into NUL as binary output to a terminal.
bool is_terminal(int fd) {
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode) != 0;
}

}  // namespace korumi::cli
