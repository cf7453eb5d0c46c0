// The benchmark's floor: a minimal client speaking the same protocol as
// Pingtide (the same request, HTTP/1.0 with Connection: keep-alive), one
// thread and one kept-alive connection per engine, every blog in turn,
// blocking sockets and nothing else. Over https it uses OpenSSL and resumes
// its session when it has to reconnect.
//
//   min_client --host ADDR --ports P1,P2,... --blogs N [--ca FILE] [--path /RPC2]
//
// --ca: speak TLS and trust FILE. Exit 0 when every reply was accepted.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

#include "core/ping/PingMessage.h"

namespace {

// main sets these before it starts the threads, and the lanes only read them, so they need no
// lock.
std::string g_host, g_path = "/RPC2";
int g_blogs = 0;
SSL_CTX* g_tls = nullptr;
// The lanes' shared totals, atomic because every thread adds to them.
std::atomic<long> g_accepted{0}, g_connections{0};

// One connection to one port, used by a single lane. It opens on the first Exchange and is kept
// between requests; the TLS session outlives Drop so that the next Open can offer it.
class Connection {
public:
    explicit Connection(int port) : m_port(port) {}
    ~Connection() {
        Drop();
        if (m_session) SSL_SESSION_free(m_session);
    }

    // Sends request and reads one whole reply into reply; false on failure.
    bool Exchange(const std::string& request, std::string& reply) {
        // Two tries, as a kept connection may turn out closed only when it is used. A request
        // whose reply got lost is therefore sent twice. A failing Open ends the exchange without a
        // second try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (m_fd < 0 && !Open()) return false;
            if (Send(request) && Receive(reply)) return true;
            Drop();  // the server closed the kept connection: once more on a new one
        }
        return false;
    }

    // Can be called at any time, also twice, since both members are reset. SSL_free does not close
    // a descriptor given by SSL_set_fd, so the socket is closed separately.
    void Drop() {
        if (m_ssl) {
            SSL_free(m_ssl);
            m_ssl = nullptr;
        }
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    bool Open() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(m_port));
        inet_pton(AF_INET, g_host.c_str(), &sa.sin_addr);
        if (connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return false;
        // Counts TCP connections, before the TLS handshake and whatever its outcome.
        ++g_connections;
        if (!g_tls) return true;
        m_ssl = SSL_new(g_tls);
        SSL_set_fd(m_ssl, m_fd);
        // The certificate has to name this IP address, not just come from the trusted authority.
        // The host is given as a numeric address, as inet_pton above needs.
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), g_host.c_str());
        // Must come before SSL_connect, which offers the session in its first message. OpenSSL
        // takes its own reference, so m_session stays ours to free.
        if (m_session) SSL_set_session(m_ssl, m_session);
        if (SSL_connect(m_ssl) != 1) return false;
        return true;
    }

    bool Send(const std::string& data) {
        // In its default mode on a blocking socket SSL_write returns only when all is written, so
        // it needs no loop like the one below.
        if (m_ssl) return SSL_write(m_ssl, data.data(), static_cast<int>(data.size())) == static_cast<int>(data.size());
        size_t done = 0;
        while (done < data.size()) {
            // send may take only part of the data. MSG_NOSIGNAL turns a write to a closed
            // connection into an error that Exchange can handle, where SIGPIPE would end the
            // process.
            const ssize_t put = send(m_fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (put <= 0) return false;
            done += static_cast<size_t>(put);
        }
        return true;
    }

    ssize_t ReadSome(char* buf, size_t size) {
        if (!m_ssl) return recv(m_fd, buf, size, 0);
        const int got = SSL_read(m_ssl, buf, static_cast<int>(size));
        // get1 adds a reference, which the destructor gives back. Only the first session is kept.
        if (got > 0 && !m_session) m_session = SSL_get1_session(m_ssl);  // tickets come after the handshake
        return got;
    }

    // Reads a reply with Content-Length (or up to the close).
    bool Receive(std::string& reply) {
        // Lane passes the same string each time, so the last reply has to go first.
        reply.clear();
        char buf[8192];
        // The full size of the reply, head and body; npos until a Content-Length is found.
        size_t need = std::string::npos;
        bool close = false;
        while (need == std::string::npos || reply.size() < need) {
            const ssize_t got = ReadSome(buf, sizeof buf);
            if (got <= 0) {
                // Without a Content-Length the close marks the end of the body, so a reply with a
                // whole head counts as complete. With one, an early close is a failure.
                if (need == std::string::npos && reply.find("\r\n\r\n") != std::string::npos) break;
                return false;
            }
            reply.append(buf, static_cast<size_t>(got));
            if (need == std::string::npos) {
                const size_t headEnd = reply.find("\r\n\r\n");
                if (headEnd == std::string::npos) continue;
                const std::string head = reply.substr(0, headEnd);
                // The line break in the pattern ties the name to the start of a line; 17 is the
                // pattern's length. With headEnd at 120 and "Content-Length: 300", need becomes
                // 424.
                if (const char* cl = strcasestr(head.c_str(), "\r\nContent-Length:"))
                    need = headEnd + 4 + std::strtoul(cl + 17, nullptr, 10);
                close = strcasestr(head.c_str(), "\r\nConnection: close") != nullptr;
            }
        }
        // The server is about to close: dropping now lets the next Exchange open a new connection
        // right away, without losing its first try on a dead one.
        if (close) Drop();
        return true;
    }

    int m_port;
    int m_fd = -1;
    SSL* m_ssl = nullptr;
    SSL_SESSION* m_session = nullptr;
};

// One thread's work: pings every blog at one engine, each request sent after the previous reply is
// in.
void Lane(int port) {
    Connection conn(port);
    std::string reply;
    for (int b = 1; b <= g_blogs; ++b) {
        const std::string body =
            pingtide::BuildPingRequest("Blog " + std::to_string(b), "http://blog" + std::to_string(b) + ".example/");
        const std::string request = "POST " + g_path + " HTTP/1.0\r\nHost: " + g_host + ":" + std::to_string(port) +
                                    "\r\nUser-Agent: Microsoft Internet Explorer\r\nAccept-Language: en-us\r\n"
                                    "Content-Type: text/xml\r\nConnection: keep-alive\r\nContent-Length: " +
                                    std::to_string(body.size()) + "\r\n\r\n" + body;
        // A failed ping is just not counted; the total in main then falls short and the exit code
        // is 1.
        if (!conn.Exchange(request, reply)) continue;
        // "HTTP/1.x" is 8 characters long, so the status has to follow at position 8; a " 200 "
        // later in the reply does not count.
        if (reply.rfind("HTTP/1.", 0) == 0 && reply.find(" 200 ") == 8 &&
            reply.find("<boolean>0</boolean>") != std::string::npos)
            ++g_accepted;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string ports, ca;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        const char* value = argv[i + 1];
        if (flag == "--host") g_host = value;
        else if (flag == "--ports") ports = value;
        else if (flag == "--blogs") g_blogs = std::atoi(value);
        else if (flag == "--ca") ca = value;
        else if (flag == "--path") g_path = value;
        else {
            std::fprintf(stderr, "min_client: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    std::vector<int> lanes;
    std::istringstream list(ports);
    // One lane per listed port: "8001,8002" starts two threads.
    for (std::string p; std::getline(list, p, ',');) lanes.push_back(std::atoi(p.c_str()));
    if (g_host.empty() || lanes.empty() || g_blogs < 1) return 2;
    if (!ca.empty()) {
        g_tls = SSL_CTX_new(TLS_client_method());
        // Makes the handshake, and with it Open, fail when the certificate does not verify.
        SSL_CTX_set_verify(g_tls, SSL_VERIFY_PEER, nullptr);
        SSL_CTX_set_session_cache_mode(g_tls, SSL_SESS_CACHE_CLIENT);
        if (SSL_CTX_load_verify_locations(g_tls, ca.c_str(), nullptr) != 1) {
            std::fprintf(stderr, "min_client: cannot read %s\n", ca.c_str());
            return 1;
        }
    }
    std::vector<std::thread> threads;
    for (int port : lanes) threads.emplace_back(Lane, port);
    // The totals are final, and the shared TLS context is no longer in use, only after every lane
    // has ended.
    for (auto& t : threads) t.join();
    // Every blog at every engine: 10 ports and 20 blogs make 200. The cast comes first so that the
    // product is computed as a long.
    const long expected = static_cast<long>(lanes.size()) * g_blogs;
    std::printf("accepted %ld of %ld, connections %ld\n", g_accepted.load(), expected, g_connections.load());
    if (g_tls) SSL_CTX_free(g_tls);
    return g_accepted.load() == expected ? 0 : 1;
}
