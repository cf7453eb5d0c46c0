// One ping run at a time per program directory: the window program and
// pingtide-cli both take this lock (flock on ping-run.lock in the program
// directory) before the too-soon guard looks at the history, and hold it
// until the run's last record is written.
#pragma once
#include <atomic>
#include <chrono>
#include <string>

namespace pingtide {

inline constexpr const char* kRunLockFile = "ping-run.lock";
inline constexpr const char* kRunInProgressMessage = "another ping run is in progress";

class RunLock {
public:
    enum class State { Held, Busy, Unavailable };

    RunLock() = default;
    ~RunLock() { Release(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock of programDir, waiting for another run to end for at
    // most wait (zero: not at all) or until cancel becomes true. Busy: another
    // run still holds it. Unavailable: the lock file cannot be made (Problem()
    // says why); the caller decides whether to run without it.
    State Take(const std::string& programDir, std::chrono::milliseconds wait = std::chrono::milliseconds(0),
               const std::atomic<bool>* cancel = nullptr);
    void Release();
    bool Held() const { return m_fd >= 0; }
    const std::string& Problem() const { return m_problem; }

private:
    int m_fd = -1;
    std::string m_problem;
};

}  // namespace pingtide
