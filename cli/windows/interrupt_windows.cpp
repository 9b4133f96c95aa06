// interrupt_cleanup.hpp on Windows (see interrupt_windows.hpp).
#include "interrupt_windows.hpp"

#include <windows.h>

#include <atomic>
#include <cstdio>

#include "interrupt_cleanup.hpp"
#include "wide_text.hpp"

namespace korumi::cli {
namespace {

std::atomic<bool> interrupted_flag{false};
// A count, not a flag, because several conversions can run at once.
std::atomic<int> running{0};

void wait_for_running_conversions() {
    while (running.load() > 0) Sleep(10);
}

BOOL WINAPI on_console_event(DWORD event) {
    interrupted_flag = true;
    // TRUE ends the handling here; otherwise the default handler would end the process at once,
    // with conversions still under way.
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

// Must not be called by a thread that holds a RunningConversion: the wait would then never see
// zero. ExitProcess skips the C runtime's own exit, hence the flush first.
void take_pending_interrupt() {
    if (!interrupted()) return;
    wait_for_running_conversions();
    std::fflush(nullptr);
    ExitProcess(exit_interrupted);
}

}  // namespace korumi::cli
