// The console of a program that Explorer started: made for it alone, and closed when it
// ends. GetConsoleProcessList counts the processes attached to the console; the program's
// own is one where cmd or another shell would be a second.
#include <windows.h>

#include "korumi/windows_handle.hpp"
#include "system.hpp"

namespace korumi::cli {

bool console_closes_with_program() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

// The console's input, whatever standard input was made into: a key pressed there.
void wait_for_key() {
    const WinHandle input(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    if (!input) return;
    FlushConsoleInputBuffer(input.get());
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        if (!ReadConsoleInputW(input.get(), &record, 1, &n) || n == 0) return;
        if (record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
    }
}

}  // namespace korumi::cli
