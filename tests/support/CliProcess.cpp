#include "CliProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pingtide::test {
namespace {

bool Overridden(const std::string& entry, const EnvVars& env) {
    for (const auto& [name, value] : env) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return true;
    }
    return false;
}

// Everything written into fd, from its start.
std::string ReadAll(int fd) {
    std::string bytes;
    if (fd < 0) return bytes;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buf, static_cast<size_t>(n));
        at += n;
    }
    return bytes;
}

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

CliProcess::CliProcess(CliProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_outFd(std::exchange(other.m_outFd, -1)),
      m_errFd(std::exchange(other.m_errFd, -1)) {}

CliProcess& CliProcess::operator=(CliProcess&& other) noexcept {
    if (this != &other) {
        Release();
        m_pid = std::exchange(other.m_pid, -1);
        m_outFd = std::exchange(other.m_outFd, -1);
        m_errFd = std::exchange(other.m_errFd, -1);
    }
    return *this;
}

CliProcess::~CliProcess() { Release(); }

void CliProcess::Release() {
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    CloseFd(m_outFd);
    CloseFd(m_errFd);
}

bool CliProcess::Signal(int sig) const { return m_pid > 0 && kill(m_pid, sig) == 0; }

CliRun CliProcess::Wait() {
    CliRun run;
    if (m_pid > 0) {
        int status = 0;
        pid_t waited;
        rusage usage{};
        do {
            waited = wait4(m_pid, &status, 0, &usage);
        } while (waited < 0 && errno == EINTR);
        if (waited == m_pid) {
            run.peakKiB = usage.ru_maxrss;
            if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
        }
        m_pid = -1;
    }
    run.out = ReadAll(m_outFd);
    run.err = ReadAll(m_errFd);
    CloseFd(m_outFd);
    CloseFd(m_errFd);
    return run;
}

CliProcess StartCliProcess(const std::vector<std::string>& args, const EnvVars& env) {
    // Everything the child needs is built before fork: the child only calls
    // functions that are safe there (dup2, execve, _exit).
    std::vector<std::string> argv = {PINGTIDE_CLI};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);

    std::vector<std::string> envp;
    for (char** e = environ; *e != nullptr; ++e) {
        if (!Overridden(*e, env)) envp.emplace_back(*e);
    }
    for (const auto& [name, value] : env) envp.push_back(name + "=" + value);
    std::vector<char*> cenvp;
    for (auto& e : envp) cenvp.push_back(e.data());
    cenvp.push_back(nullptr);

    CliProcess child;
    // The output goes to files in memory, read once the child has ended: a
    // pipe would wake this process for every line the child flushes, which
    // for an import of millions of words costs more than the import.
    child.m_outFd = memfd_create("pingtide-cli-out", MFD_CLOEXEC);
    child.m_errFd = memfd_create("pingtide-cli-err", MFD_CLOEXEC);
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (child.m_outFd < 0 || child.m_errFd < 0) {
        CloseFd(devNull);
        return child;
    }

    // A forked child's peak memory starts at what this process holds, so
    // give back what earlier tests freed: the child's peak is then its own.
    malloc_trim(0);
    const pid_t pid = fork();
    if (pid == 0) {
        if (devNull >= 0) dup2(devNull, 0);
        dup2(child.m_outFd, 1);
        dup2(child.m_errFd, 2);
        execve(cargv[0], cargv.data(), cenvp.data());
        _exit(127);
    }
    CloseFd(devNull);
    child.m_pid = pid;
    return child;
}

CliRun RunCliProcess(const std::vector<std::string>& args, const EnvVars& env) {
    return StartCliProcess(args, env).Wait();
}

}  // namespace pingtide::test
