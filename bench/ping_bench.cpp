// How fast ping runs are, side by side with what else could send the same
// pings, against the benchmark's C engine (bench/engine.cpp). Measures and
// prints; every figure comes from a child process's wall time, CPU time
// (getrusage) or system calls (strace -c -f).
//
// Over a delay link (two network namespaces joined by bench/relay.cpp, set
// up by scripts/bench; the round-trip time is --rtt-ms): 20 blogs x 10
// engines over http, and over https through nginx as the TLS terminator;
// Pingtide, the Python script (bench/xmlrpc_script.py), the minimal C
// client (bench/min_client.cpp) and the kept-alive bound, with the TCP
// connections and TLS handshakes each engine saw; and a run with a dead
// engine (the relay drops its packets).
// On 127.0.0.1 (0 ms): CPU and system calls per ping against the C client,
// the window program's Ping All against the CLI, and a run against a full
// history against one against none.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/app/BlogList.h"
#include "core/ping/History.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr int kConnectTimeoutSeconds = 10;  // a ping's connect time-out in a run

struct Options {
    std::string clientNs, engineNs;  // empty: no delay link, 0 ms cases only
    std::string engineAddr = "10.77.0.2", deadAddr = "10.77.0.3";
    int httpBasePort = 8001, tlsBasePort = 8441;
    int rttMs = 50;
    std::string ca, nginxLog;
    int repeat = 3;
};

// ---------------------------------------------------------------- children

struct RunResult {
    bool started = false;
    int exitCode = -1;
    double seconds = 0;
    double cpuSeconds = 0;  // user + system
    double peakMiB = 0;     // peak resident memory
    std::string out;        // standard output
};

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& x : extra)
            if (entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// In the child: enters network namespace ns (as ip netns names it).
void EnterNamespace(const std::string& ns) {
    if (ns.empty()) return;
    const int fd = open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || setns(fd, CLONE_NEWNET) != 0) _exit(126);
    close(fd);
}

// Runs argv to its end (at most limitSeconds) inside ns with extra
// environment; its standard output is kept, its standard error dropped.
RunResult Run(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
              const std::string& ns = {}, int limitSeconds = 300) {
    RunResult r;
    std::vector<std::string> env = Environment(extraEnv);
    std::vector<char*> cargv, cenv;
    for (const auto& a : argv) cargv.push_back(const_cast<char*>(a.c_str()));
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return r;
    const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        EnterNamespace(ns);
        dup2(devNull, 0);
        dup2(out[1], 1);
        if (!std::getenv("PINGTIDE_BENCH_VERBOSE")) dup2(devNull, 2);
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    close(out[1]);
    close(devNull);
    if (pid < 0) {
        close(out[0]);
        return r;
    }
    r.started = true;
    const auto deadline = start + std::chrono::seconds(limitSeconds);
    char buf[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (Clock::now() > deadline) {
            kill(pid, SIGKILL);
            break;
        }
        if (poll(&p, 1, 200) <= 0) continue;
        const ssize_t got = read(out[0], buf, sizeof buf);
        if (got <= 0) break;
        if (r.out.size() < (1u << 20)) r.out.append(buf, static_cast<size_t>(got));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    r.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// The C engine, running until this object goes (its standard input closes).
class EngineProcess {
public:
    EngineProcess(const std::vector<std::string>& args, const std::string& ns = {}) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> argv = {BENCH_ENGINE};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            EnterNamespace(ns);
            dup2(in[0], 0);
            dup2(out[1], 1);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
        const std::string line = ReadLine(10);
        if (line.rfind("PORT ", 0) == 0) {
            std::istringstream ports(line.substr(5));
            for (int p; ports >> p;) m_ports.push_back(p);
        }
    }
    ~EngineProcess() {
        if (m_in >= 0) close(m_in);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }
    EngineProcess(const EngineProcess&) = delete;
    EngineProcess& operator=(const EngineProcess&) = delete;

    const std::vector<int>& Ports() const { return m_ports; }

    // Connections accepted per port since the last call.
    std::vector<long> Counts() {
        std::vector<long> counts;
        if (write(m_in, "COUNT\n", 6) != 6) return counts;
        const std::string line = ReadLine(10);
        if (line.rfind("COUNT", 0) != 0) return counts;
        std::istringstream in(line.substr(5));
        for (long c; in >> c;) counts.push_back(c);
        return counts;
    }

private:
    std::string ReadLine(int seconds) {
        std::string line;
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (m_out >= 0 && Clock::now() < deadline) {
            pollfd p{m_out, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(m_out, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    pid_t m_pid = -1;
    int m_in = -1, m_out = -1;
    std::vector<int> m_ports;
};

// ---------------------------------------------------------------- homes

// Where the runs' folders go: PINGTIDE_BENCH_TMP (scripts/bench gives one it
// removes whatever happens), else /tmp.
std::string TempBase() {
    const char* base = std::getenv("PINGTIDE_BENCH_TMP");
    return base && *base ? base : "/tmp";
}

std::vector<pingtide::BlogEntry> Blogs(int count) {
    std::vector<pingtide::BlogEntry> blogs;
    for (int b = 1; b <= count; ++b)
        blogs.push_back({"http://blog" + std::to_string(b) + ".example/", "Blog " + std::to_string(b)});
    return blogs;
}

// A fresh program directory with its lists and settings: no history, no
// pages, the vendor's site on a closed local port, the tip already shown.
class Home {
public:
    Home(int blogs, const std::vector<std::string>& engines) {
        std::string tmpl = TempBase() + "/pingtide-bench-XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr) return;
        m_dir = tmpl;
        fs::create_directories(m_dir + "/config/Pingtide");
        std::ofstream(m_dir + "/config/Pingtide/Pingtide.conf")
            << "[General]\nVendorSite=http://127.0.0.1:9\nm_bFirstTimeNotice=1\n";
        m_ok = pingtide::SaveBlogs(m_dir, Blogs(blogs)) && pingtide::SavePingSites(m_dir, engines);
    }
    ~Home() {
        if (m_dir.empty()) return;
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Dir() const { return m_dir; }
    std::vector<std::string> Env(const std::string& ca = {}) const {
        std::vector<std::string> env = {"PINGTIDE_HOME=" + m_dir, "XDG_CONFIG_HOME=" + m_dir + "/config",
                                        "XDG_CACHE_HOME=" + m_dir + "/cache", "HOME=" + m_dir};
        if (!ca.empty()) env.push_back("PINGTIDE_CA_BUNDLE=" + ca);
        return env;
    }
    // Back to no history and no pages, for the next run of the same lists.
    void Reset() const {
        std::error_code ec;
        fs::remove(m_dir + "/" + pingtide::kHistoryFile, ec);
        fs::remove_all(m_dir + "/submitok", ec);
        fs::remove(m_dir + "/msg_dump.txt", ec);
    }

private:
    std::string m_dir;
    bool m_ok = false;
};

// ---------------------------------------------------------------- clients

std::vector<std::string> Urls(const std::string& scheme, const std::string& host, const std::vector<int>& ports) {
    std::vector<std::string> urls;
    for (int p : ports) urls.push_back(scheme + "://" + host + ":" + std::to_string(p) + "/RPC2");
    return urls;
}

std::string Joined(const std::vector<int>& ports) {
    std::string s;
    for (int p : ports) s += (s.empty() ? "" : ",") + std::to_string(p);
    return s;
}

RunResult RunPingtide(const Home& home, const std::string& ns, const std::string& ca = {},
                      const std::vector<std::string>& prefix = {}) {
    home.Reset();
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(), {PINGTIDE_CLI, "ping", "--quiet"});
    return Run(argv, home.Env(ca), ns);
}

RunResult RunScript(int blogs, const std::vector<std::string>& urls, const std::string& ns,
                    const std::string& ca = {}) {
    std::vector<std::string> argv = {PINGTIDE_PYTHON, BENCH_SCRIPT, "--blogs", std::to_string(blogs)};
    if (!ca.empty()) argv.insert(argv.end(), {"--ca", ca});
    argv.insert(argv.end(), urls.begin(), urls.end());
    return Run(argv, {}, ns);
}

RunResult RunMinClient(int blogs, const std::string& host, const std::vector<int>& ports, const std::string& ns,
                       const std::string& ca = {}, const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.insert(argv.end(),
                {BENCH_MIN_CLIENT, "--host", host, "--ports", Joined(ports), "--blogs", std::to_string(blogs)});
    if (!ca.empty()) argv.insert(argv.end(), {"--ca", ca});
    return Run(argv, {}, ns);
}

// System calls made by argv (strace -f -c), or none.
std::optional<long> SyscallCount(const std::function<RunResult(const std::vector<std::string>&)>& run) {
    const std::string file = TempBase() + "/pingtide-bench-strace-" + std::to_string(getpid());
    const RunResult r = run({"/usr/bin/strace", "-f", "-c", "-o", file});
    std::ifstream in(file);
    std::optional<long> total;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        // "100.00  secs  usecs/call  calls  [errors]  total"
        if (w.size() >= 5 && w.back() == "total") total = std::atol(w[3].c_str());
    }
    std::remove(file.c_str());
    if (!r.started || (r.exitCode != 0)) return std::nullopt;
    return total;
}

// ---------------------------------------------------------------- figures

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

long Sum(const std::vector<long>& v) {
    long s = 0;
    for (long x : v) s += x;
    return s;
}

// TLS connections nginx served since offset of its access log (format
// "$server_port $connection $ssl_session_reused"): per connection, whether
// its handshake resumed a session.
struct TlsCount {
    long connections = 0;
    long full = 0;
    long resumed = 0;
};

TlsCount CountTls(const std::string& log, long long offset, long requests) {
    TlsCount t;
    std::vector<std::pair<std::string, std::string>> lines;  // connection, reused
    // nginx logs a request after its reply went out, so the client may be
    // done before the last lines are there: wait for them (5 s at most).
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        lines.clear();
        std::ifstream in(log);
        in.seekg(offset);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string port, conn, reused;
            if (words >> port >> conn >> reused) lines.emplace_back(conn, reused);
        }
        if (static_cast<long>(lines.size()) >= requests || Clock::now() > deadline) break;
        usleep(20000);
    }
    std::set<std::string> seen;
    for (const auto& [conn, reused] : lines) {
        if (!seen.insert(conn).second) continue;
        ++t.connections;
        (reused == "r" ? t.resumed : t.full)++;
    }
    return t;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

struct Goal {
    bool met;
    std::string text;
};
std::vector<Goal> g_goals;
int g_failures = 0;

void Check(bool met, const std::string& text) { g_goals.push_back({met, text}); }

bool Fine(const RunResult& r, const char* what) {
    if (r.started && r.exitCode == 0) return true;
    std::fprintf(stderr, "ping_bench: %s failed (exit %d)\n", what, r.exitCode);
    ++g_failures;
    return false;
}

// One client's runs of one case.
struct Column {
    std::vector<double> seconds, cpu;
    double peakMiB = 0;  // the largest of its runs
    double connsPerEngine = 0;
    double fullPerEngine = -1, resumedPerEngine = -1;  // -1: not over TLS
};

std::string PerEngine(const Column& c) {
    char s[96];
    if (c.fullPerEngine < 0) std::snprintf(s, sizeof s, "%5.1f conn", c.connsPerEngine);
    else
        std::snprintf(s, sizeof s, "%5.1f conn, TLS %4.1f full + %4.1f resumed", c.connsPerEngine, c.fullPerEngine,
                      c.resumedPerEngine);
    return s;
}

// ---------------------------------------------------------------- cases

// The link's round trip as the kernels see it: TCP connects from the
// client's namespace to a port nobody listens on (the engine's kernel
// refuses them, no program has to wake up and the engine counts nothing),
// the median of ten; none when it could not be measured.
std::optional<double> LinkRoundTrip(const Options& o) {
    const int home = open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int client = open(("/var/run/netns/" + o.clientNs).c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<double> times;
    if (home >= 0 && client >= 0 && setns(client, CLONE_NEWNET) == 0) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(o.httpBasePort - 1));
        inet_pton(AF_INET, o.engineAddr.c_str(), &sa.sin_addr);
        for (int i = 0; i < 10; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const auto start = Clock::now();
            if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 && errno == ECONNREFUSED)
                times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            close(fd);
        }
        if (setns(home, CLONE_NEWNET) != 0) {
            std::fprintf(stderr, "ping_bench: cannot go back to its own network namespace\n");
            std::exit(1);
        }
    }
    if (home >= 0) close(home);
    if (client >= 0) close(client);
    if (times.empty()) return std::nullopt;
    return Median(times);
}

// 20 x 10 over the delay link, over http or https.
void LinkCase(const Options& o, EngineProcess& engine, bool tls) {
    constexpr int kBlogs = 20, kEngines = 10;
    const int basePort = tls ? o.tlsBasePort : o.httpBasePort;
    std::vector<int> ports;
    for (int i = 0; i < kEngines; ++i) ports.push_back(basePort + i);
    const std::string scheme = tls ? "https" : "http";
    const std::vector<std::string> urls = Urls(scheme, o.engineAddr, ports);
    const std::string ca = tls ? o.ca : std::string();
    Home home(kBlogs, urls);
    if (!home.Ok()) return;
    // The bound: one round trip to connect (two with the TLS 1.3
    // handshake), then one a ping on the kept connection.
    const double rtt = o.rttMs / 1000.0;
    const double bound = (kBlogs + (tls ? 2 : 1)) * rtt;

    Column cols[3];  // Pingtide, script, C client
    const char* names[3] = {"Pingtide", "Python script", "C client (kept alive)"};
    for (int r = 0; r < o.repeat; ++r) {
        for (int c = 0; c < 3; ++c) {
            engine.Counts();  // forget earlier connections
            const long long logAt = FileSize(o.nginxLog);
            RunResult run;
            if (c == 0) run = RunPingtide(home, o.clientNs, ca);
            else if (c == 1) run = RunScript(kBlogs, urls, o.clientNs, ca);
            else run = RunMinClient(kBlogs, o.engineAddr, ports, o.clientNs, ca);
            if (!Fine(run, names[c])) continue;
            cols[c].seconds.push_back(run.seconds);
            if (tls) {
                const TlsCount t = CountTls(o.nginxLog, logAt, kBlogs * kEngines);
                cols[c].connsPerEngine = static_cast<double>(t.connections) / kEngines;
                cols[c].fullPerEngine = static_cast<double>(t.full) / kEngines;
                cols[c].resumedPerEngine = static_cast<double>(t.resumed) / kEngines;
            } else {
                cols[c].connsPerEngine = static_cast<double>(Sum(engine.Counts())) / kEngines;
            }
        }
    }
    const double pt = Median(cols[0].seconds), py = Median(cols[1].seconds), cc = Median(cols[2].seconds);
    // What a kept-alive client gets from this link at this moment: the
    // relay's own delays and a busy machine count against every client.
    const double practical = std::max(bound, cc);
    std::printf("\n%d blogs x %d engines over %s, %d ms round trip (median of %d)\n", kBlogs, kEngines,
                tls ? "https (TLS 1.3, nginx)" : "http", o.rttMs, o.repeat);
    std::printf("  %-24s %7s  %8s  %11s  %s\n", "", "seconds", "/ bound", "/ C client", "per engine");
    for (int c = 0; c < 3; ++c) {
        const double t = Median(cols[c].seconds);
        std::printf("  %-24s %7.2f  %7.2fx  %10.2fx  %s\n", names[c], t, t / bound, cc > 0 ? t / cc : 0.0,
                    PerEngine(cols[c]).c_str());
    }
    std::printf("  %-24s %7.2f  %7.2fx  %11s  %d round trips to connect, then one a ping\n", "kept-alive bound", bound,
                1.0, "", tls ? 2 : 1);
    std::printf("  Pingtide / Python script: %.2fx;  the link's round trip as the C client saw it: %.1f ms\n",
                py > 0 ? pt / py : 0.0, cc * 1000.0 / (kBlogs + (tls ? 2 : 1)));
    const std::string tag = tls ? "https" : "http";
    Check(!cols[0].seconds.empty() && pt <= 1.15 * practical,
          tag + ": Pingtide within 1.15x of the kept-alive bound (or of the C client, when the link is slower)");
    if (tls) Check(!cols[0].seconds.empty() && pt < py, "https: Pingtide faster than the Python script");
    Check(!cols[0].seconds.empty() && cols[0].connsPerEngine <= 2.0,
          tag + ": at most 2 TCP connections per engine in a 20-blog run");
}

// 10 blogs x 5 live engines + one whose packets the link drops.
void DeadEngineCase(const Options& o) {
    constexpr int kBlogs = 10, kLive = 5;
    std::vector<int> ports;
    for (int i = 0; i < kLive; ++i) ports.push_back(o.httpBasePort + i);
    std::vector<std::string> urls = Urls("http", o.engineAddr, ports);
    urls.push_back("http://" + o.deadAddr + ":" + std::to_string(o.httpBasePort) + "/RPC2");
    Home home(kBlogs, urls);
    if (!home.Ok()) return;
    const RunResult run = RunPingtide(home, o.clientNs);
    // Exit 1 says some ping was not accepted: the dead engine's.
    if (!run.started || run.exitCode != 1) {
        std::fprintf(stderr, "ping_bench: the dead-engine run failed (exit %d)\n", run.exitCode);
        ++g_failures;
        return;
    }
    // The live engines' pings overlap the dead one's time-out: the run can
    // end no sooner than the longer of the two.
    const double live = (kBlogs + 1) * o.rttMs / 1000.0;
    const double bound = std::max<double>(kConnectTimeoutSeconds, live);
    std::printf("\n%d blogs x %d live engines + 1 dead (packets dropped), %d ms round trip\n", kBlogs, kLive, o.rttMs);
    std::printf("  Pingtide %.2f s; bound max(%d s connect time-out, %.2f s live) = %.2f s; %.2fx\n", run.seconds,
                kConnectTimeoutSeconds, live, bound, run.seconds / bound);
    Check(run.seconds <= 1.15 * bound, "dead engine: within 1.15x of max(time-out, the live engines' bound)");
}

// 1,000 x 10 on 127.0.0.1: wall, CPU and system calls per ping.
void LocalCpuCase(const Options& o) {
    constexpr int kBlogs = 1000, kEngines = 10;
    EngineProcess engine({"--ports", std::to_string(kEngines)});
    if (engine.Ports().size() != kEngines) {
        std::fprintf(stderr, "ping_bench: the local engine did not start\n");
        ++g_failures;
        return;
    }
    const std::vector<std::string> urls = Urls("http", "127.0.0.1", engine.Ports());
    Home home(kBlogs, urls);
    if (!home.Ok()) return;
    const double pings = kBlogs * kEngines;
    Column cols[3];
    const char* names[3] = {"Pingtide", "Python script", "C client (kept alive)"};
    for (int r = 0; r < o.repeat; ++r) {
        for (int c = 0; c < 3; ++c) {
            engine.Counts();
            RunResult run;
            if (c == 0) run = RunPingtide(home, {});
            else if (c == 1) run = RunScript(kBlogs, urls, {});
            else run = RunMinClient(kBlogs, "127.0.0.1", engine.Ports(), {});
            if (!Fine(run, names[c])) continue;
            cols[c].seconds.push_back(run.seconds);
            cols[c].cpu.push_back(run.cpuSeconds);
            cols[c].peakMiB = std::max(cols[c].peakMiB, run.peakMiB);
            cols[c].connsPerEngine = static_cast<double>(Sum(engine.Counts())) / kEngines;
        }
    }
    // System calls per ping: the difference between a run of 150 and one of
    // 50 blogs, so that start-up and the end of a run cancel out.
    std::optional<long> calls[2][2];  // [Pingtide, C client][50, 150 blogs]
    for (int s = 0; s < 2; ++s) {
        const int blogs = s == 0 ? 50 : 150;
        Home small(blogs, urls);
        calls[0][s] =
            SyscallCount([&](const std::vector<std::string>& prefix) { return RunPingtide(small, {}, {}, prefix); });
        calls[1][s] = SyscallCount([&](const std::vector<std::string>& prefix) {
            return RunMinClient(blogs, "127.0.0.1", engine.Ports(), {}, {}, prefix);
        });
    }
    std::printf("\n%d blogs x %d engines on 127.0.0.1, 0 ms (median of %d)\n", kBlogs, kEngines, o.repeat);
    std::printf("  %-24s %7s  %12s  %14s  %8s  %s\n", "", "seconds", "CPU us/ping", "syscalls/ping", "peak RSS",
                "per engine");
    double cpuPerPing[3];
    for (int c = 0; c < 3; ++c) {
        cpuPerPing[c] = Median(cols[c].cpu) / pings * 1e6;
        char sys[32] = "-";
        if (c != 1 && calls[c / 2][0] && calls[c / 2][1])
            std::snprintf(sys, sizeof sys, "%.1f",
                          static_cast<double>(*calls[c / 2][1] - *calls[c / 2][0]) / (100.0 * kEngines));
        std::printf("  %-24s %7.2f  %12.0f  %14s  %5.1f MB  %s\n", names[c], Median(cols[c].seconds), cpuPerPing[c],
                    sys, cols[c].peakMiB, PerEngine(cols[c]).c_str());
    }
    std::printf("  Pingtide CPU / C client: %.2fx;  Pingtide time / Python script: %.2fx\n",
                cpuPerPing[0] / cpuPerPing[2], Median(cols[0].seconds) / Median(cols[1].seconds));
    Check(!cols[0].cpu.empty() && cpuPerPing[0] <= 2 * cpuPerPing[2], "0 ms: CPU per ping within 2x the C client");
    Check(calls[0][0] && calls[0][1] && (*calls[0][1] - *calls[0][0]) <= 15 * 100 * kEngines,
          "0 ms: at most 15 system calls per ping");
    Check(!cols[0].seconds.empty() && cols[0].peakMiB < 30.0, "0 ms: Pingtide's peak RSS under 30 MB in 10,000 pings");
    Check(!cols[0].seconds.empty() && Median(cols[0].seconds) <= Median(cols[1].seconds),
          "0 ms: the 1,000 x 10 run no slower than the Python script");
}

// 500 x 20 on 127.0.0.1: the window program's Ping All against the CLI.
void WindowCase(const Options& o) {
#ifdef BENCH_WINDOW
    constexpr int kBlogs = 500, kEngines = 20;
    EngineProcess engine({"--ports", std::to_string(kEngines)});
    if (engine.Ports().size() != kEngines) return;
    Home home(kBlogs, Urls("http", "127.0.0.1", engine.Ports()));
    if (!home.Ok()) return;
    std::vector<double> cliRuns, windowRuns;
    int pages = 0;
    for (int r = 0; r < o.repeat; ++r) {
        const RunResult cli = RunPingtide(home, {});
        if (Fine(cli, "pingtide-cli")) cliRuns.push_back(cli.seconds);
        home.Reset();
        std::vector<std::string> env = home.Env();
        env.push_back("QT_QPA_PLATFORM=offscreen");
        const RunResult window = Run({BENCH_WINDOW}, env);
        double seconds = 0;
        if (Fine(window, "the window program") &&
            std::sscanf(window.out.c_str(), "run %lf pings %d", &seconds, &pages) == 2)
            windowRuns.push_back(seconds);
    }
    if (cliRuns.empty() || windowRuns.empty()) return;
    const double cli = Median(cliRuns), window = Median(windowRuns);
    std::printf("\n%d blogs x %d engines on 127.0.0.1, 0 ms: the window program's Ping All (median of %d)\n", kBlogs,
                kEngines, o.repeat);
    std::printf(
        "  pingtide-cli ping %7.2f s\n  window Ping All   %7.2f s (the run, until the progress window "
        "closes; %d result pages)\n  window / CLI: %.2fx\n",
        cli, window, pages, window / cli);
    Check(window <= 1.3 * cli && pages == kBlogs * kEngines, "the window's 500 x 20 run within 1.3x the CLI's");
#else
    (void)o;
    std::printf("\n(the window program is not built: no window run measured)\n");
#endif
}

// 500 x 10 on 127.0.0.1 against 10,000 older records and against none.
void HistoryCase(const Options& o) {
    constexpr int kBlogs = 500, kEngines = 10, kRecords = 10000;
    EngineProcess engine({"--ports", std::to_string(kEngines)});
    if (engine.Ports().size() != kEngines) return;
    const std::vector<std::string> urls = Urls("http", "127.0.0.1", engine.Ports());
    Home home(kBlogs, urls);
    if (!home.Ok()) return;
    // Records of the same blogs and engines, a day old: the too-soon guard
    // holds none of the run's pings back, but has them all to read.
    std::string full;
    const std::string day = pingtide::FormatUtcTime(pingtide::HistoryClock::now() - std::chrono::hours(24));
    for (int i = 0; i < kRecords; ++i) {
        pingtide::HistoryRecord rec;
        rec.time = day;
        rec.blogUrl = "http://blog" + std::to_string(i % kBlogs + 1) + ".example/";
        rec.blogTitle = "Blog " + std::to_string(i % kBlogs + 1);
        rec.engineUrl = urls[static_cast<size_t>(i / kBlogs) % urls.size()];
        rec.outcome = "accepted";
        rec.text = "Thanks for the ping.";
        rec.httpStatus = 200;
        rec.durationMs = 1;
        full += pingtide::HistoryLine(rec) + "\n";
    }
    // Wall time and CPU time (less swayed by a busy machine).
    std::vector<double> empty, filled, emptyCpu, filledCpu;
    const std::string history = home.Dir() + "/" + pingtide::kHistoryFile;
    for (int r = 0; r < o.repeat; ++r) {
        const RunResult a = RunPingtide(home, {});
        if (Fine(a, "pingtide-cli")) {
            empty.push_back(a.seconds);
            emptyCpu.push_back(a.cpuSeconds);
        }
        home.Reset();
        std::ofstream(history, std::ios::binary) << full;
        // Not RunPingtide: that would clear the history first.
        const RunResult b = Run({PINGTIDE_CLI, "ping", "--quiet"}, home.Env());
        if (Fine(b, "pingtide-cli")) {
            filled.push_back(b.seconds);
            filledCpu.push_back(b.cpuSeconds);
        }
    }
    if (empty.empty() || filled.empty()) return;
    std::printf("\n%d blogs x %d engines on 127.0.0.1, 0 ms, against the history (median of %d)\n", kBlogs, kEngines,
                o.repeat);
    std::printf("  %-16s %7s  %11s\n", "", "seconds", "CPU seconds");
    std::printf("  %-16s %7.2f  %11.2f\n", "no history", Median(empty), Median(emptyCpu));
    std::printf("  %-16s %7.2f  %11.2f\n", "10000 records", Median(filled), Median(filledCpu));
    std::printf("  full / empty: %.2fx wall, %.2fx CPU\n", Median(filled) / Median(empty),
                Median(filledCpu) / Median(emptyCpu));
    // Trimming costs wall time in fsync, the guard's reading CPU time: both count.
    Check(Median(filled) <= 1.2 * Median(empty) && Median(filledCpu) <= 1.2 * Median(emptyCpu),
          "a run against a 10,000-record history within 1.2x one against none (wall and CPU)");
}

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--netns-client") o.clientNs = value;
        else if (flag == "--netns-engine") o.engineNs = value;
        else if (flag == "--engine-addr") o.engineAddr = value;
        else if (flag == "--dead-addr") o.deadAddr = value;
        else if (flag == "--http-base-port") o.httpBasePort = std::atoi(value.c_str());
        else if (flag == "--tls-base-port") o.tlsBasePort = std::atoi(value.c_str());
        else if (flag == "--rtt-ms") o.rttMs = std::atoi(value.c_str());
        else if (flag == "--ca") o.ca = value;
        else if (flag == "--nginx-log") o.nginxLog = value;
        else if (flag == "--repeat") o.repeat = std::max(1, std::atoi(value.c_str()));
        else return false;
    }
    return argc % 2 == 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: ping_bench [--netns-client NS --netns-engine NS --engine-addr A --dead-addr A "
                     "--rtt-ms N --ca FILE --nginx-log FILE] [--repeat N]\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!o.clientNs.empty()) {
        // The engine behind the link: http on its own ports; nginx takes
        // https on others and passes each on to one of these.
        EngineProcess engine({"--listen", "0.0.0.0", "--ports", "10", "--base-port", std::to_string(o.httpBasePort)},
                             o.engineNs);
        if (engine.Ports().size() != 10) {
            std::fprintf(stderr, "ping_bench: the engine behind the link did not start\n");
            return 1;
        }
        if (const auto rtt = LinkRoundTrip(o))
            std::printf("The delay link: %d ms round trip set, %.1f ms measured by TCP connects\n", o.rttMs, *rtt);
        LinkCase(o, engine, false);
        LinkCase(o, engine, true);
        DeadEngineCase(o);
    } else {
        std::printf("(no delay link given: the cases over it are left out)\n");
    }
    LocalCpuCase(o);
    WindowCase(o);
    HistoryCase(o);

    std::printf("\nGoals\n");
    for (const Goal& g : g_goals) {
        std::printf("  %-4s %s\n", g.met ? "met" : "MISS", g.text.c_str());
        g_failures += g.met ? 0 : 1;
    }
    return g_failures == 0 ? 0 : 1;
}
