// How long a ping run takes, with one job and with the default, against
// engines on 127.0.0.1 that this program starts itself: XML-RPC engines
// that answer after a set latency, and one that accepts and
// never answers. Each run is pingtide-cli in a child process, so its wall
// time and peak memory are those a user gets. Prints a table; measures only.
// Every engine is a Python process of its own, as independent servers are.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/BlogList.h"
#include "core/ping/History.h"
#include "core/ping/PingRun.h"
#include "core/ping/ResultPages.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTimeoutSeconds = 10;  // the run's idle time-out of a ping

// A Python peer from tests/peers; its first line says "PORT p1 p2 ...".
// Start() only launches it, so that many peers start up side by side.
class Peer {
public:
    Peer(std::string script, std::vector<std::string> args) : m_script(std::move(script)), m_args(std::move(args)) {}
    ~Peer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_fd >= 0) close(m_fd);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void Start() {
        int fds[2];
        if (pipe(fds) != 0) return;
        std::vector<std::string> argv = {PINGTIDE_PYTHON, "-u", std::string(PINGTIDE_PEERS_DIR) + "/" + m_script};
        argv.insert(argv.end(), m_args.begin(), m_args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        close(fds[1]);
        m_fd = fds[0];
    }

    // Waits for the PORT line; false when it did not come.
    bool WaitForPorts() {
        std::string line;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (m_fd >= 0 && line.find('\n') == std::string::npos && Clock::now() < deadline) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(m_fd, &c, 1) != 1) break;
            line += c;
        }
        if (line.rfind("PORT ", 0) == 0) {
            std::istringstream in(line.substr(5));
            for (int port; in >> port;) m_ports.push_back(port);
        }
        return !m_ports.empty();
    }
    const std::vector<int>& Ports() const { return m_ports; }

private:
    std::string m_script;
    std::vector<std::string> m_args;
    pid_t m_pid = -1;
    int m_fd = -1;
    std::vector<int> m_ports;
};

struct Measure {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// pingtide-cli ping --jobs N over home, its output thrown away.
Measure RunCli(const std::string& home, int jobs) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("PINGTIDE_HOME=", 0) != 0 && entry.rfind("XDG_CONFIG_HOME=", 0) != 0) env.push_back(entry);
    }
    env.push_back("PINGTIDE_HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/config");  // no PingJobs setting of the user's
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = PINGTIDE_CLI, command = "ping", flag = "--jobs", count = std::to_string(jobs);
    char* argv[] = {program.data(), command.data(), flag.data(), count.data(), nullptr};
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);

    Measure m;
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(devNull);
    if (pid < 0) return m;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return m;
    m.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    m.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    // Exit 1 only says some ping was not accepted (the dead engine).
    m.ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
    return m;
}

struct Case {
    const char* name;
    int blogs;
    int liveEngines;
    double latency;      // seconds each live engine takes to answer
    bool deadEngine;     // plus one that accepts and never answers
    double boundSeconds; // blogs x latency, or 0 when there is none to state
};

struct Goal {
    bool met;
    std::string text;
};

void Report(const Case& c, const Measure& serial, const Measure& parallel) {
    std::printf("%s\n", c.name);
    std::printf("  --jobs 1:  %7.2f s   peak RSS %5.1f MB\n", serial.seconds, serial.peakMiB);
    std::printf("  --jobs %-2d: %7.2f s   peak RSS %5.1f MB\n", pingtide::kDefaultPingJobs, parallel.seconds,
                parallel.peakMiB);
    std::printf("  --jobs 1 / default: %.2fx\n", serial.seconds / parallel.seconds);
    if (c.boundSeconds > 0 && !c.deadEngine) {
        std::printf("  lower bound (blogs x latency): %.2f s;  default / bound: %.2fx\n", c.boundSeconds,
                    parallel.seconds / c.boundSeconds);
    } else if (c.boundSeconds > 0) {
        // The dead engine costs one idle time-out; the rest is the live engines' work.
        std::printf("  lower bound (blogs x latency): %.2f s + one %d s time-out;  (default - time-out) / bound: "
                    "%.2fx\n",
                    c.boundSeconds, kTimeoutSeconds, (parallel.seconds - kTimeoutSeconds) / c.boundSeconds);
    }
}

}  // namespace

int main() {
    const Case cases[] = {
        {"(a) 20 blogs x 10 engines, 100 ms", 20, 10, 0.100, false, 20 * 0.100},
        {"(b) 100 blogs x 10 engines, 0 ms", 100, 10, 0.0, false, 0},
        {"(c) 10 blogs x 5 live engines, 50 ms, + 1 dead engine", 10, 5, 0.050, true, 10 * 0.050},
        {"(d) 500 blogs x 20 engines, 0 ms", 500, 20, 0.0, false, 0},
    };
    std::vector<Goal> goals;
    int failures = 0;
    for (const Case& c : cases) {
        // Each engine is a process of its own, as independent servers are.
        std::vector<std::unique_ptr<Peer>> peers;
        for (int e = 0; e < c.liveEngines; ++e)
            peers.push_back(std::make_unique<Peer>(
                "xmlrpc_engine.py", std::vector<std::string>{"--quiet", "--latency", std::to_string(c.latency)}));
        if (c.deadEngine) peers.push_back(std::make_unique<Peer>("hostile_server.py", std::vector<std::string>{"--mode", "hang"}));
        for (auto& peer : peers) peer->Start();
        bool started = true;
        for (auto& peer : peers) started = peer->WaitForPorts() && started;
        if (!started) {
            std::fprintf(stderr, "ping_bench: the engines did not start\n");
            return 1;
        }

        char tmpl[] = "/tmp/pingtide-bench-XXXXXX";
        const std::string home = mkdtemp(tmpl);
        std::vector<std::string> engines;
        for (auto& peer : peers) engines.push_back("http://127.0.0.1:" + std::to_string(peer->Ports().front()) + "/RPC2");
        std::vector<pingtide::BlogEntry> blogs;
        for (int b = 1; b <= c.blogs; ++b)
            blogs.push_back({"http://blog" + std::to_string(b) + ".example/", "Blog " + std::to_string(b)});
        pingtide::SavePingSites(home, engines);
        pingtide::SaveBlogs(home, blogs);

        // Each run starts from the same state: no pages, and no history that
        // would make the too-soon guard hold the second run's pings back.
        const std::string history = home + "/" + pingtide::kHistoryFile;
        const Measure serial = RunCli(home, 1);
        pingtide::ClearResults(home);
        std::remove(history.c_str());
        const Measure parallel = RunCli(home, pingtide::kDefaultPingJobs);
        pingtide::ClearResults(home);
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
        if (!serial.ok || !parallel.ok) {
            std::fprintf(stderr, "ping_bench: pingtide-cli failed in %s\n", c.name);
            ++failures;
            continue;
        }
        Report(c, serial, parallel);
        std::fflush(stdout);

        const std::string tag = std::string(c.name).substr(0, 3);
        if (tag == "(a)") {
            goals.push_back({parallel.seconds <= 1.15 * c.boundSeconds, "(a) within 1.15x of the 2.0 s bound"});
        } else if (tag == "(c)") {
            goals.push_back({parallel.seconds <= kTimeoutSeconds + 1.15 * c.boundSeconds,
                             "(c) within one time-out (10 s) + 1.15x of the live engines' bound"});
        } else {
            goals.push_back({parallel.seconds <= serial.seconds, tag + " default no slower than --jobs 1"});
        }
        if (tag == "(d)") goals.push_back({parallel.peakMiB < 30.0 && serial.peakMiB < 30.0, "(d) peak RSS under 30 MB"});
    }

    std::printf("\nGoals\n");
    for (const Goal& g : goals) {
        std::printf("  %-4s %s\n", g.met ? "met" : "MISS", g.text.c_str());
        failures += g.met ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}
