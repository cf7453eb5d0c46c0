#include "CliProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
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

}  // namespace

CliRun RunCliProcess(const std::vector<std::string>& args, const EnvVars& env) {
    // Everything the child needs is built before fork: the child only calls
    // functions that are safe there (dup2, close, execve, _exit).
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

    CliRun run;
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0) return run;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    pid_t pid = fork();
    if (pid == 0) {
        if (devNull >= 0) dup2(devNull, 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        execve(cargv[0], cargv.data(), cenvp.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }

    // Read both pipes until both are closed, so a child filling one of them never blocks.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int openPipes = 2;
    char buf[4096];
    while (openPipes > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --openPipes;
            }
        }
    }
    for (auto& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }

    int status = 0;
    pid_t waited;
    rusage usage{};
    do {
        waited = wait4(pid, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    if (waited == pid) run.peakKiB = usage.ru_maxrss;
    if (waited == pid && WIFEXITED(status)) run.code = WEXITSTATUS(status);
    return run;
}

}  // namespace pingtide::test
