// A small XML-RPC engine for the benchmark: one process, one thread, epoll,
// listening on N ports (one engine server each). Every request is answered
// with the same accepted reply (flerror false), after an optional latency.
// HTTP/1.0 connections stay open when the client asks (Connection:
// keep-alive), HTTP/1.1 ones unless it says close. It counts the connections
// it accepted per port; a line "COUNT" on standard input prints them
// ("COUNT c1 c2 ...") and starts counting again. It ends when standard input
// closes or its lifetime (--seconds) is over.
//
//   engine [--listen ADDR] [--ports N] [--base-port P] [--latency-ms L] [--seconds S]
//
// First line of standard output: "PORT p1 p2 ...".
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <queue>
#include <string>
#include <strings.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// This has to stay an array, not a pointer: Parse takes the Content-Length from sizeof kReplyBody
// - 1, the text without its closing NUL.
const char kReplyBody[] =
    "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param><value><struct>"
    "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
    "<member><name>message</name><value><string>Thanks for the ping.</string></value></member>"
    "</struct></value></param></params></methodResponse>\r\n";

// The limit is on everything unparsed in Conn::in, so requests queued behind a pending one count
// too. Exactly 65536 bytes still pass; one more closes the connection.
constexpr size_t kMaxRequest = 64 * 1024;  // a larger request closes the connection

// State of one client connection, keyed by its descriptor in m_conns. A connection is busy while
// replyPending is set or out is not empty; Parse leaves further requests in the input buffer until
// then.
struct Conn {
    int fd = -1;
    // Bytes received but not yet parsed: part of a request, or several in a row.
    std::string in;
    // The unsent rest of the current reply; Flush removes what each write took.
    std::string out;
    bool replyPending = false;  // waiting for its latency to pass
    // Set by Parse from the request's headers, acted on by Flush once the last byte of the reply
    // is written.
    bool closeAfter = false;
};

// A reply waiting for its latency. It holds the descriptor and not a Conn pointer, as the Conn may
// be erased before the time comes.
struct Due {
    Clock::time_point when;
    int fd;
    // std::greater in m_due needs this; it turns the priority queue round so that the earliest
    // time is on top.
    bool operator>(const Due& o) const { return when > o.when; }
};

// Keeps the flags already set. Only standard input needs it: the sockets are made non-blocking
// when they are created.
bool SetNonBlocking(int fd) { return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0; }

// The value of header name in the header block head (lower case compare), or "".
std::string Header(const std::string& head, const char* name) {
    const size_t len = std::strlen(name);
    // Starting at the first line break skips the request line, which is no header.
    size_t pos = head.find("\r\n");
    while (pos != std::string::npos && pos + 2 < head.size()) {
        const size_t start = pos + 2;
        const size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The colon must stand right after the name, so "connection" does not match
        // "Connection-Id: 7". The size test comes first to keep line[len] inside the line.
        if (line.size() > len && line[len] == ':' && strncasecmp(line.c_str(), name, len) == 0) {
            size_t v = len + 1;
            while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
            return line.substr(v);
        }
        pos = end;
    }
    // Callers rely on the empty string: as a length it reads as 0, and as a Connection value it
    // matches neither "close" nor "keep-alive".
    return {};
}

class Engine {
public:
    Engine(int latencyMs) : m_latency(std::chrono::milliseconds(latencyMs)) {}

    bool Listen(const char* addr, int basePort, int count) {
        m_ep = epoll_create1(EPOLL_CLOEXEC);
        if (m_ep < 0) return false;
        for (int i = 0; i < count; ++i) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            const int one = 1;
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            // With base port 8001 and three ports this gives 8001, 8002 and 8003. With 0 the
            // kernel picks a free port for each socket.
            sa.sin_port = htons(static_cast<uint16_t>(basePort == 0 ? 0 : basePort + i));
            if (inet_pton(AF_INET, addr, &sa.sin_addr) != 1) return false;
            if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(fd, 512) != 0) {
                std::perror("engine: bind");
                return false;
            }
            // Reads the bound address back, the only way to learn a port the kernel picked.
            socklen_t len = sizeof sa;
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            m_ports.push_back(ntohs(sa.sin_port));
            m_listeners[fd] = i;
            Watch(fd, EPOLLIN);
        }
        // One counter per port, under the index stored in m_listeners. Accept uses it unchecked,
        // so Listen has to finish before Run.
        m_accepted.assign(count, 0);
        return true;
    }

    const std::vector<int>& Ports() const { return m_ports; }

    int Run(int seconds) {
        // Control reads until EAGAIN; on a blocking descriptor that loop would hold up the whole
        // engine.
        SetNonBlocking(0);
        Watch(0, EPOLLIN);
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        epoll_event events[256];
        while (Clock::now() < end) {
            int timeout = 1000;
            if (!m_due.empty()) {
                // Rounded up, so that 0.4 ms left waits 1 ms; rounding down would give 0 and spin
                // until the reply is due.
                const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_due.top().when - Clock::now()).count();
                // An overdue reply gives a negative wait, which epoll_wait would take as "no time
                // limit", hence the floor of 0. The cap of 1000 ms lets the loop look at its end
                // time about once a second.
                timeout = static_cast<int>(std::max<long long>(0, std::min<long long>(wait, 1000)));
            }
            const int n = epoll_wait(m_ep, events, 256, timeout);
            // After a signal n is -1, so the event loop below is skipped and only the due replies
            // are handled.
            if (n < 0 && errno != EINTR) return 1;
            for (int i = 0; i < n; ++i) {
                const int fd = events[i].data.fd;
                if (fd == 0) {
                    if (!Control()) return 0;
                } else if (auto l = m_listeners.find(fd); l != m_listeners.end()) {
                    Accept(fd, l->second);
                } else {
                    if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) Read(fd);
                    // Read may have closed the connection. Without this look-up Flush would create
                    // an empty Conn for the dead descriptor through m_conns[fd].
                    if (m_conns.count(fd) && (events[i].events & EPOLLOUT)) Flush(fd);
                }
            }
            const auto now = Clock::now();
            while (!m_due.empty() && m_due.top().when <= now) {
                const int fd = m_due.top().fd;
                m_due.pop();
                if (auto c = m_conns.find(fd); c != m_conns.end() && c->second.replyPending) {
                    c->second.replyPending = false;
                    Flush(fd);
                }
            }
        }
        return 0;
    }

private:
    // No EPOLLET: the events are level-triggered. That is why Control, Accept and Read may stop
    // after a fixed number of rounds; what is left is reported again by the next epoll_wait.
    void Watch(int fd, uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.fd = fd;
        epoll_ctl(m_ep, EPOLL_CTL_ADD, fd, &ev);
    }

    // False when standard input closed.
    bool Control() {
        char buf[256];
        for (int round = 0; round < 64; ++round) {
            const ssize_t got = read(0, buf, sizeof buf);
            if (got == 0) return false;
            if (got < 0) return errno == EAGAIN || errno == EINTR;
            m_control.append(buf, static_cast<size_t>(got));
            // One read can bring several commands or half of one. Whole lines are taken off the
            // front, and an unfinished one stays in m_control for the next read.
            for (size_t nl; (nl = m_control.find('\n')) != std::string::npos;) {
                const std::string line = m_control.substr(0, nl);
                m_control.erase(0, nl + 1);
                if (line == "COUNT") {
                    std::string reply = "COUNT";
                    for (long& c : m_accepted) {
                        reply += " " + std::to_string(c);
                        c = 0;
                    }
                    std::printf("%s\n", reply.c_str());
                    // Standard output is fully buffered on a pipe, so a parent waiting for the
                    // counts would not see them without this.
                    std::fflush(stdout);
                }
            }
        }
        return true;
    }

    void Accept(int listener, int index) {
        // Bounded, so that a flood of new connections on one port cannot keep the others waiting.
        for (int round = 0; round < 512; ++round) {
            const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            ++m_accepted[static_cast<size_t>(index)];
            // Close erased any earlier entry for this number, so a reused descriptor starts with a
            // fresh Conn.
            m_conns[fd].fd = fd;
            Watch(fd, EPOLLIN);
        }
    }

    // Destroys the Conn, so a reference to it held by Read, Parse or Flush is dead afterwards;
    // each of them returns without touching it again. The descriptor leaves epoll before close,
    // while its number still means this socket.
    void Close(int fd) {
        epoll_ctl(m_ep, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        m_conns.erase(fd);
    }

    void Read(int fd) {
        Conn& c = m_conns[fd];
        char buf[16384];
        for (int round = 0; round < 64; ++round) {
            const ssize_t got = read(fd, buf, sizeof buf);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
                Close(fd);
                return;
            }
            // EAGAIN or EINTR: nothing more for now, so go on with what has arrived.
            if (got < 0) break;
            c.in.append(buf, static_cast<size_t>(got));
            if (c.in.size() > kMaxRequest) {
                Close(fd);
                return;
            }
        }
        Parse(c);
    }

    // Takes one whole request off c.in and queues its reply.
    void Parse(Conn& c) {
        if (c.replyPending || !c.out.empty()) return;  // one request at a time
        const size_t headEnd = c.in.find("\r\n\r\n");
        if (headEnd == std::string::npos) return;
        // Keeps the line break of the last header line, so that the search for " HTTP/1.1\r\n"
        // below also works on a request line with no headers after it.
        const std::string head = c.in.substr(0, headEnd + 2);
        const size_t bodyLen = std::strtoul(Header(head, "content-length").c_str(), nullptr, 10);
        // The body is not all here yet; the next Read calls Parse again. With headEnd at 100 and a
        // length of 200, the request is whole at 304 bytes.
        if (c.in.size() < headEnd + 4 + bodyLen) return;
        // Removes this request only; bytes of the next one stay for the Parse at the end of Flush.
        c.in.erase(0, headEnd + 4 + bodyLen);

        const bool http11 = head.find(" HTTP/1.1\r\n") != std::string::npos;
        const std::string connection = Header(head, "connection");
        const bool keep =
            http11 ? strcasecmp(connection.c_str(), "close") != 0 : strcasecmp(connection.c_str(), "keep-alive") == 0;
        c.closeAfter = !keep;
        c.out = std::string(http11 ? "HTTP/1.1" : "HTTP/1.0") +
                " 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(sizeof kReplyBody - 1) +
                "\r\nConnection: " + (keep ? "keep-alive" : "close") + "\r\n\r\n" + kReplyBody;
        if (m_latency.count() > 0) {
            c.replyPending = true;
            // The reply is already in c.out; Run sends it when the time has passed. Until then
            // replyPending holds back the next request.
            m_due.push({Clock::now() + m_latency, c.fd});
        } else {
            Flush(c.fd);
        }
    }

    // Writes as much of c.out as the socket takes. It is called by Parse, by Run when a latency
    // has passed, and by Run again on EPOLLOUT after a full socket buffer.
    void Flush(int fd) {
        Conn& c = m_conns[fd];
        while (!c.out.empty()) {
            const ssize_t put = write(fd, c.out.data(), c.out.size());
            if (put < 0 && errno == EAGAIN) {
                epoll_event ev{};
                // The socket buffer is full: ask for EPOLLOUT too, and Run comes back here with
                // the rest still in c.out.
                ev.events = EPOLLIN | EPOLLOUT;
                ev.data.fd = fd;
                epoll_ctl(m_ep, EPOLL_CTL_MOD, fd, &ev);
                return;
            }
            if (put < 0) {
                Close(fd);
                return;
            }
            c.out.erase(0, static_cast<size_t>(put));
        }
        if (c.closeAfter) {
            Close(fd);
            return;
        }
        epoll_event ev{};
        // Drops EPOLLOUT again. A level-triggered socket with room to write would otherwise wake
        // epoll_wait at every turn.
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        epoll_ctl(m_ep, EPOLL_CTL_MOD, fd, &ev);
        // No new event may come for bytes already in c.in, so they are parsed here. Parse and
        // Flush call each other once per buffered request, until no whole one is left.
        Parse(c);  // a request that came right behind the last one
    }

    std::chrono::milliseconds m_latency;
    int m_ep = -1;
    std::vector<int> m_ports;
    std::map<int, int> m_listeners;  // fd -> port index
    std::vector<long> m_accepted;
    std::map<int, Conn> m_conns;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> m_due;
    std::string m_control;
};

}  // namespace

int main(int argc, char** argv) {
    const char* listenAddr = "127.0.0.1";
    int ports = 1, basePort = 0, latencyMs = 0, seconds = 3600;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--listen") listenAddr = value;
        else if (flag == "--ports") ports = std::atoi(value);
        else if (flag == "--base-port") basePort = std::atoi(value);
        else if (flag == "--latency-ms") latencyMs = std::atoi(value);
        else if (flag == "--seconds") seconds = std::atoi(value);
        else {
            std::fprintf(stderr, "engine: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (ports < 1 || ports > 256) return 2;
    Engine engine(latencyMs);
    if (!engine.Listen(listenAddr, basePort, ports)) return 1;
    std::string line = "PORT";
    for (int p : engine.Ports()) line += " " + std::to_string(p);
    // Printed only after every port is listening, so a parent that has read this line can connect
    // at once.
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return engine.Run(seconds);
}
