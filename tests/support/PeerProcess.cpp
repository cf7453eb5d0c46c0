/*
 * Runs Python peer scripts as child processes and follows what they print through a non-blocking
 * pipe. Start forks the script and waits for its PORT line; from then on Drain is the one place
 * that reads the pipe, turning bytes in m_pending into whole lines in m_lines for the other
 * methods to inspect. Settle uses Exchange to talk to the peer's ports, so that its records are
 * complete before a test reads them. Stop ends the process and closes the pipe. Small helpers for
 * unused ports, temporary folders and files complete the set.
 */
#include "PeerProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

extern char** environ;

namespace pingtide::test {

std::string PeersDir() { return PINGTIDE_PEERS_DIR; }
std::string FixturesDir() { return PINGTIDE_FIXTURES_DIR; }

PeerProcess::PeerProcess(std::string script, std::vector<std::string> args)
    : m_sScript(std::move(script)), m_args(std::move(args)) {}

PeerProcess::~PeerProcess() { Stop(); }

// Returns true once a first port above 0 is known. After a timeout the child is still running, and
// Stop or the destructor ends it.
bool PeerProcess::Start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    std::string path = PeersDir() + "/" + m_sScript;
    // -u turns off Python's output buffering; otherwise lines sent to a pipe could sit in the
    // script unseen.
    std::vector<std::string> argv = {PINGTIDE_PYTHON, "-u", path};
    argv.insert(argv.end(), m_args.begin(), m_args.end());
    // These pointers lead into argv's strings, so argv must stay unchanged until execve. The same
    // goes for env and cenv.
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // The peers that offer versions take the program's own from here.
    std::vector<std::string> env = {std::string("PINGTIDE_TEST_VERSION=") + PINGTIDE_TEST_VERSION};
    // An inherited value is left out so that the variable occurs once, with the value set above.
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("PINGTIDE_TEST_VERSION=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> cenv;
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        // A process group of its own lets Stop signal the peer together with any children it
        // started.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test program that crashes leaves no server behind
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    // While the parent held a write end, read would never return 0 and Drain could not notice that
    // the peer had closed its output.
    close(fds[1]);
    m_pid = pid;
    m_fdOut = fds[0];
    fcntl(m_fdOut, F_SETFL, fcntl(m_fdOut, F_GETFL) | O_NONBLOCK);
    m_ports.clear();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        Drain(100);
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].rfind("PORT ", 0) == 0) {
                // "PORT 5001 5002" gives m_ports {5001, 5002} and m_nPort 5001.
                std::istringstream ports(m_lines[i].substr(5));
                for (int port = 0; ports >> port;) m_ports.push_back(port);
                m_nPort = m_ports.empty() ? 0 : m_ports.front();
                // Drops the PORT line and anything before it, so that Lines() starts with the
                // peer's records.
                m_lines.erase(m_lines.begin(), m_lines.begin() + static_cast<long>(i) + 1);
                return m_nPort > 0;
            }
        }
        int status = 0;
        // A script that dies early ends the wait at once. It is reaped here, so m_pid is cleared
        // to keep Stop from signalling a number that may be reused.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
    }
    return false;
}

// Asks with SIGTERM, polls for up to 2 s (100 times 20 ms), then uses SIGKILL. Calling it again
// does nothing, as both fields are back at -1. Lines already read stay available.
void PeerProcess::Stop() {
    if (m_pid > 0) {
        kill(-m_pid, SIGTERM);
        // The child may not have reached setpgid yet, in which case no such group exists and only
        // this direct signal arrives.
        kill(m_pid, SIGTERM);
        int status = 0;
        for (int i = 0; i < 100; ++i) {
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            usleep(20000);
        }
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }
    if (m_fdOut >= 0) {
        close(m_fdOut);
        m_fdOut = -1;
    }
}

std::string PeerProcess::BaseUrl(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(m_nPort);
}

// Waits up to timeoutMs for the first data, then reads until the pipe is empty or closed. A
// timeout returns true, because the peer may still write.
bool PeerProcess::Drain(int timeoutMs) {
    if (m_fdOut < 0) return false;
    pollfd p{m_fdOut, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buf[4096];
    bool open = true;
    for (;;) {
        ssize_t n = read(m_fdOut, buf, sizeof buf);
        if (n == 0) open = false;
        if (n <= 0) break;
        m_pending.append(buf, static_cast<size_t>(n));
    }
    size_t pos;
    // Only whole lines move on: "GET /a\nGE" yields "GET /a", and "GE" waits in m_pending for the
    // rest.
    while ((pos = m_pending.find('\n')) != std::string::npos) {
        std::string line = m_pending.substr(0, pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        m_lines.push_back(line);
        m_pending.erase(0, pos + 1);
    }
    return open;
}

std::vector<std::string> PeerProcess::Lines() {
    Drain(50);
    return m_lines;
}

PeerProcess& SharedPeer(const std::string& script, const std::vector<std::string>& args) {
    static std::map<std::vector<std::string>, std::unique_ptr<PeerProcess>> peers;
    std::vector<std::string> key = args;
    // The script and its arguments form the key, so the same script with other arguments gets a
    // process of its own.
    key.insert(key.begin(), script);
    std::unique_ptr<PeerProcess>& peer = peers[key];
    if (!peer) {
        peer = std::make_unique<PeerProcess>(script, args);
        // A peer that failed to start stays in the map, so later calls return it without another
        // attempt.
        if (!peer->Start()) peer->Stop();
    }
    return *peer;
}

void PeerProcess::ForgetLines() {
    Drain(0);
    m_lines.clear();
}

bool PeerProcess::AwaitLines(const std::function<bool(const std::vector<std::string>&)>& done,
                             std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (bool open = Drain(0);;) {
        // Tested before the end and timeout checks, so lines that came with the last read still
        // count.
        if (done(m_lines)) return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!open || left.count() <= 0) return false;
        // Waits in slices of at most 1 s, returning sooner when output arrives.
        open = Drain(static_cast<int>(std::min<long long>(left.count(), 1000)));
    }
}

namespace {

// Sends request to 127.0.0.1:port and reads until the server closes; false
// when it cannot connect or no answer has come within timeoutMs.
bool Exchange(int port, const std::string& request, int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    bool answered = false;
    // MSG_NOSIGNAL turns a connection closed by the server into an error instead of a SIGPIPE that
    // would end the test program.
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buf[4096];
        for (;;) {
            // The deadline covers the whole answer, so data arriving in small pieces does not
            // extend it.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd, POLLIN, 0};
            if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n > 0) answered = true;
            if (n <= 0) break;
        }
    }
    close(fd);
    return answered;
}

}  // namespace

bool PeerProcess::Settle() {
    static const std::string kPath = "/settle-sentinel";
    // With HTTP/1.0 the server normally closes after its answer, which ends Exchange without using
    // up the timeout.
    const std::string request = "POST " + kPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    bool all = !m_ports.empty();
    // Exchange stands left of && so that every port is asked even after one has failed.
    for (int port : m_ports) all = Exchange(port, request, 20000) && all;
    // Each sentinel was recorded before it was answered.
    Drain(0);
    std::erase_if(m_lines, [](const std::string& line) { return line.find(kPath) != std::string::npos; });
    return all;
}

ClosedPort::ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Port 0 lets the kernel pick a free port, and getsockname reads which one. On failure m_nPort
    // stays 0.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        m_nPort = ntohs(addr.sin_port);
    close(fd);
}

std::string ClosedPort::BaseUrl(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(m_nPort);
}

TempDir::TempDir() {
    // mkdtemp replaces the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/pingtide-test-XXXXXX";
    char* p = mkdtemp(tmpl);
    m_sPath = p ? p : "";
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which matters in a destructor.
    if (!m_sPath.empty()) std::filesystem::remove_all(m_sPath, ec);
}

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace pingtide::test
