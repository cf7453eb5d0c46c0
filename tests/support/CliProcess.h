// Runs pingtide-cli as a child process, the way a user runs it from a shell.
#pragma once
#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace pingtide::test {

struct CliRun {
    int code = -1;     // exit status; -1 when a signal ended it or no process was made, 127 when not executable
    int signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;   // everything it wrote to standard output
    std::string err;   // everything it wrote to standard error
    long peakKiB = 0;  // its own peak resident memory
};

// NAME, value: set in the child's environment (replacing an inherited value).
using EnvVars = std::vector<std::pair<std::string, std::string>>;

// A pingtide-cli child still running: signal it while it works, then Wait().
// One that is dropped while it runs is killed and waited for, so a test that
// stops early leaves no process behind.
class CliProcess {
public:
    CliProcess() = default;
    CliProcess(CliProcess&& other) noexcept;
    CliProcess& operator=(CliProcess&& other) noexcept;
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;
    ~CliProcess();

    bool Started() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    bool Signal(int sig) const;
    // Waits for the end; then its exit status (or signal), output and peak memory.
    CliRun Wait();

private:
    friend CliProcess StartCliProcess(const std::vector<std::string>& args, const EnvVars& env);
    void Release();
    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
};

// Starts PINGTIDE_CLI with args (the program name is added in front), with
// the test's own environment plus env and standard input from /dev/null.
// Standard output and standard error are captured separately.
CliProcess StartCliProcess(const std::vector<std::string>& args, const EnvVars& env = {});

// StartCliProcess and Wait: the run from start to end.
CliRun RunCliProcess(const std::vector<std::string>& args, const EnvVars& env = {});

}  // namespace pingtide::test
