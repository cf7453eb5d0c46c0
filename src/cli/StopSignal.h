// Ctrl-C and SIGTERM while a command works: the first asks the work to stop
// (its cancel token turns true) and the command ends when the work has
// stopped, with 128 + the signal's number; a second ends the program at once.
// The handlers are the process's: one StopOnSignal at a time.
#pragma once
#include <atomic>

namespace pingtide::cli {

class StopOnSignal {
public:
    StopOnSignal();   // catches both signals from now on, the token false
    ~StopOnSignal();  // Release
    StopOnSignal(const StopOnSignal&) = delete;
    StopOnSignal& operator=(const StopOnSignal&) = delete;

    // Both signals end the program again, as they do by default.
    void Release();
    // True once a signal asked the work to stop.
    const std::atomic<bool>* Token() const;
    // The signal that asked, 0 when none did.
    int Signal() const;
    // 128 + Signal(): the exit status of a command a signal stopped.
    int ExitCode() const;
};

}  // namespace pingtide::cli
