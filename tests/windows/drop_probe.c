/* Starts korumi.exe as Explorer starts a program that files were dropped on: with a
 * console of its own (CREATE_NEW_CONSOLE) and the names alone. Prints "waiting" when it is
 * still running after a while, then presses a key in its console and prints its exit
 * status once it has ended ("ended N"); "ended N" alone when it did not wait.
 *   drop_probe.exe KORUMI.EXE [NAME...] */
#include <stdio.h>
#include <string.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) return 2;
    wchar_t line[8192] = L"";
    for (int i = 1; i < argc; ++i) {
        wcscat(line, L"\"");
        wcscat(line, argv[i]);
        wcscat(line, L"\" ");
    }
    STARTUPINFOW start;
    memset(&start, 0, sizeof start);
    start.cb = sizeof start;
    PROCESS_INFORMATION process;
    if (!CreateProcessW(argv[1], line, NULL, NULL, FALSE, CREATE_NEW_CONSOLE, NULL, NULL, &start,
                        &process))
        return 3;
    DWORD status = 0;
    if (WaitForSingleObject(process.hProcess, 3000) == WAIT_TIMEOUT) {
        puts("waiting");
        fflush(stdout);
        FreeConsole();
        if (!AttachConsole(process.dwProcessId)) return 4;
        HANDLE input =
            CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        NULL, OPEN_EXISTING, 0, NULL);
        INPUT_RECORD key[2];
        memset(key, 0, sizeof key);
        for (int i = 0; i < 2; ++i) {
            key[i].EventType = KEY_EVENT;
            key[i].Event.KeyEvent.bKeyDown = i == 0;
            key[i].Event.KeyEvent.wRepeatCount = 1;
            key[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
            key[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
        }
        DWORD written = 0;
        if (input == INVALID_HANDLE_VALUE || !WriteConsoleInputW(input, key, 2, &written)) return 5;
        if (WaitForSingleObject(process.hProcess, 20000) == WAIT_TIMEOUT) return 6;
    }
    GetExitCodeProcess(process.hProcess, &status);
    printf("ended %lu\n", (unsigned long)status);
    return 0;
}
