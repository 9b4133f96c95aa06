/* Runs korumi.exe in the console this probe is attached to (the test runs it under script(1),
 * which gives Wine a console) and checks what the tool leaves there and writes:
 *   console_probe lines EXPECTED COMMAND   the console's output code page set to 932 and
 *       standard error a message-mode pipe: every write must be one whole line, all of them
 *       together the bytes of the file EXPECTED, and the code page still 932 afterwards;
 *   console_probe console COMMAND          standard error the console itself: the code page
 *       is the same after the run as before;
 *   console_probe break TEMP COMMAND       Ctrl+C once a korumi.* folder is in TEMP: the
 *       tool ends with 130 and the code page is the same as before;
 *   console_probe kill TEMP COMMAND        TerminateProcess once a korumi.* folder is in TEMP
 *       (what it leaves the test looks at); a console is not needed.
 * Prints what failed; the exit status is the number of failed checks. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

static int failures = 0;

/* The probe is in the console too: its own Ctrl+C is taken and ignored. */
static BOOL WINAPI taken(DWORD event) {
    (void)event;
    return TRUE;
}

static void fail(const char* what) {
    printf("FAIL: %s\n", what);
    ++failures;
}

static BOOL start(wchar_t* command, HANDLE error, DWORD flags, PROCESS_INFORMATION* process) {
    STARTUPINFOW startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    if (error) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = error;
    }
    return CreateProcessW(NULL, command, NULL, NULL, error != NULL, flags, NULL, NULL, &startup,
                          process);
}

static DWORD finish(PROCESS_INFORMATION* process) {
    DWORD status = 0;
    WaitForSingleObject(process->hProcess, INFINITE);
    GetExitCodeProcess(process->hProcess, &status);
    CloseHandle(process->hThread);
    CloseHandle(process->hProcess);
    return status;
}

/* Waits up to 20 s for a korumi.* folder in `temp`. */
static BOOL folder_appears(const wchar_t* temp) {
    wchar_t pattern[MAX_PATH * 2];
    swprintf(pattern, MAX_PATH * 2, L"%ls\\korumi.*", temp);
    for (int i = 0; i < 20000; ++i) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(pattern, &found);
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
            return TRUE;
        }
        Sleep(1);
    }
    return FALSE;
}

static int lines(const wchar_t* expected_name, wchar_t* command) {
    const UINT before = GetConsoleOutputCP();
    if (!SetConsoleOutputCP(932)) fail("the console takes no code page 932");
    const wchar_t* name = L"\\\\.\\pipe\\korumi-console-probe";
    HANDLE server = CreateNamedPipeW(name, PIPE_ACCESS_INBOUND,
                                     PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                     65536, 65536, 0, NULL);
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
    HANDLE client = CreateFileW(name, GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, NULL);
    if (server == INVALID_HANDLE_VALUE || client == INVALID_HANDLE_VALUE) {
        fail("no message pipe");
        return failures;
    }
    PROCESS_INFORMATION process;
    if (!start(command, client, 0, &process)) {
        fail("korumi.exe does not start");
        return failures;
    }
    CloseHandle(client);
    static char all[65536];
    size_t size = 0;
    char message[65536];
    DWORD n = 0;
    while (ReadFile(server, message, sizeof message, &n, NULL) ||
           GetLastError() == ERROR_MORE_DATA) {
        const char* end = memchr(message, '\n', n);
        if (n == 0 || !end || end != message + n - 1) {
            printf("FAIL: a write that is not one whole line: \"%.*s\"\n", (int)n, message);
            ++failures;
        }
        if (size + n <= sizeof all) memcpy(all + size, message, n);
        size += n;
    }
    finish(&process);
    CloseHandle(server);
    static char expected[65536];
    FILE* file = _wfopen(expected_name, L"rb");
    const size_t expected_size = file ? fread(expected, 1, sizeof expected, file) : 0;
    if (file) fclose(file);
    if (size != expected_size || memcmp(all, expected, size) != 0) {
        printf("FAIL: standard error held \"%.*s\"\n", (int)size, all);
        ++failures;
    }
    if (GetConsoleOutputCP() != 932) {
        printf("FAIL: the output code page is %u after the run, not 932\n", GetConsoleOutputCP());
        ++failures;
    }
    SetConsoleOutputCP(before);
    return failures;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 4 && wcscmp(argv[1], L"lines") == 0) return lines(argv[2], argv[3]);
    const BOOL console = argc == 3 && wcscmp(argv[1], L"console") == 0;
    const BOOL stop = argc == 4 && wcscmp(argv[1], L"break") == 0;
    const BOOL kill = argc == 4 && wcscmp(argv[1], L"kill") == 0;
    if (!console && !stop && !kill) return 100;
    const UINT before = GetConsoleOutputCP();
    if (before == 0 && !kill) fail("the probe has no console");
    PROCESS_INFORMATION process;
    if (stop) SetConsoleCtrlHandler(taken, TRUE);
    if (!start(argv[argc - 1], NULL, 0, &process)) {
        fail("korumi.exe does not start");
        return failures;
    }
    if (stop || kill) {
        if (!folder_appears(argv[2])) fail("no temporary folder appeared");
        if (stop && !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) fail("no Ctrl+C");
        if (kill && !TerminateProcess(process.hProcess, 9)) fail("TerminateProcess");
    }
    const DWORD status = finish(&process);
    if (stop && status != 130) {
        printf("FAIL: exit status %lu after Ctrl+C, not 130\n", (unsigned long)status);
        ++failures;
    }
    if (GetConsoleOutputCP() != before) {
        printf("FAIL: the output code page is %u after the run, %u before\n", GetConsoleOutputCP(),
               before);
        ++failures;
    }
    return failures;
}
