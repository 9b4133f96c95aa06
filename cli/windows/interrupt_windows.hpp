// Interruptions on Windows. The console's events (Ctrl+C, Ctrl+Break, its window closed,
// logging off, shutting down) come to a handler (SetConsoleCtrlHandler) on a thread of
// their own; it only marks the run interrupted. Each conversion under way then ends
// without renaming its output into place, removing what it made, and the program ends
// with 128 + 2 (as SIGINT on POSIX) once none is left: between two conversions, or, for a
// closing console, in the handler itself before the system ends the process.
#pragma once

namespace korumi::cli {

// Held by each conversion while it runs.
class RunningConversion {
public:
    RunningConversion();
    ~RunningConversion();
    RunningConversion(const RunningConversion&) = delete;
    RunningConversion& operator=(const RunningConversion&) = delete;
};

// Whether the run was interrupted: a conversion must not put its output in place.
bool interrupted();

inline constexpr int exit_interrupted = 128 + 2;

}  // namespace korumi::cli
