// Starts a Python test peer from tests/peers on 127.0.0.1 and stops it again.
#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pingtide::test {

class PeerProcess {
public:
    // script: file name inside tests/peers; args: extra arguments for it.
    // The peer binds 127.0.0.1 on a free port and prints "PORT <n>" on its
    // first line of standard output; Start() waits for that line (10 s).
    PeerProcess(std::string script, std::vector<std::string> args = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    bool Start();
    void Stop();
    int Port() const { return m_nPort; }
    // Every port of a peer that serves on several ("PORT p1 p2 ..."), first one first.
    const std::vector<int>& Ports() const { return m_ports; }
    std::string BaseUrl(const std::string& scheme = "http") const;  // scheme://127.0.0.1:port
    // Lines the peer printed after the PORT line (its record of what it saw).
    // Reads what has arrived so far without blocking for long.
    std::vector<std::string> Lines();
    // Drops the lines read so far, so that a peer shared by several tests
    // shows each test only what its own requests left.
    void ForgetLines();
    // Reads the peer's lines as they arrive until done(lines) holds; false
    // when it does not within timeout (or the peer has ended).
    bool AwaitLines(const std::function<bool(const std::vector<std::string>&)>& done,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // For a peer that records each request before it answers: sends a request
    // of the test's own ("POST /settle-sentinel") to each of its ports once the
    // client under test has ended, and waits for the answers. What that
    // client sent reached the peer first, so Lines() then holds all it will
    // (the sentinel's own lines are dropped). False when a port did not answer.
    bool Settle();

private:
    std::string m_sScript;
    std::vector<std::string> m_args;
    int m_pid = -1;
    int m_fdOut = -1;
    int m_nPort = 0;
    std::vector<int> m_ports;
    std::string m_pending;
    std::vector<std::string> m_lines;
    bool Drain(int timeoutMs);  // false once the peer has closed its output
};

// One peer for the whole test program, started on its first use and stopped
// when the program ends: for suites whose tests can share one server. Port()
// is 0 when it did not start. Its lines accumulate: call ForgetLines() first.
PeerProcess& SharedPeer(const std::string& script, const std::vector<std::string>& args = {});

// A port on 127.0.0.1 that nothing listens on (bound for a moment and
// closed again), for a server that refuses the connection; no peer needed.
class ClosedPort {
public:
    ClosedPort();
    int Port() const { return m_nPort; }
    std::string BaseUrl(const std::string& scheme = "http") const;

private:
    int m_nPort = 0;
};

// A fresh empty folder under /tmp, removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_sPath; }
    std::string File(const std::string& name) const { return m_sPath + "/" + name; }

private:
    std::string m_sPath;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
std::string PeersDir();
std::string FixturesDir();

}  // namespace pingtide::test
