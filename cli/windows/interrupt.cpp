// Interruptions on Windows. The console's events (Ctrl+C, Ctrl+Break, its window closed,
// logging off, shutting down) come to a handler (SetConsoleCtrlHandler) on a thread of
// their own; it only marks the run interrupted. Each conversion under way then ends
// without renaming its output into place, removing what it made, and the program ends
// with 128 + 2 (as SIGINT on POSIX) once none is left: between two conversions, or, for a
// closing console, in the handler itself before the system ends the process.
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "system.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

std::atomic<bool> interrupted_flag{false};
std::atomic<int> running{0};

constexpr int exit_interrupted = 128 + 2;

void wait_for_running_conversions() {
    while (running.load() > 0) Sleep(10);
}

BOOL WINAPI on_console_event(DWORD event) {
    interrupted_flag = true;
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    // The console closes, or the session ends: the process ends when this returns.
    wait_for_running_conversions();
    std::fflush(nullptr);
    return TRUE;
}

}  // namespace

RunningConversion::RunningConversion() {
    ++running;
}

RunningConversion::~RunningConversion() {
    --running;
}

bool interrupted() {
    return interrupted_flag.load();
}

int install_interrupt_cleanup() {
    return SetConsoleCtrlHandler(on_console_event, TRUE) ? 0 : last_windows_errno();
}

void take_pending_interrupt() {
    if (!interrupted()) return;
    wait_for_running_conversions();
    std::fflush(nullptr);
    ExitProcess(exit_interrupted);
}

}  // namespace korumi::cli
