// The ping transport: many pings at once, connections kept per engine server.
#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/net/CurlHandles.h"
#include "core/net/StatusSink.h"
#include "core/net/TransportLimits.h"
#include "core/ping/PingMessage.h"

namespace pingtide {

// One POST to an engine. "http://" goes in front of a URL without a scheme;
// scheme, host, port, path and query are the engine's own.
struct PingRequest {
    PingRequest() = default;
    PingRequest(std::string url_, std::string body_, std::string contentType_ = "text/xml")
        : url(std::move(url_)), body(std::move(body_)), contentType(std::move(contentType_)) {}

    std::string url;
    std::string body;
    std::string contentType = "text/xml";
};

// What a ping brought back.
struct PingResult {
    int id = 0;
    // Completed, HTTP status, failure reason, Retry-After, and the reply text
    // with the edits two engines' answers get (at most 1 MiB of it).
    ExchangeResult exchange;
    std::string contentType;          // the reply's Content-Type, "" when it had none
    bool serverDidNotAnswer = false;  // could not resolve or connect, timed out, TLS failed
    std::chrono::milliseconds duration{0};
};

// The server an engine URL points at, "scheme://host:port" in lower case
// with the scheme's default port filled in; a URL libcurl cannot read is its
// own server. Engines on one server share it.
std::string EngineServer(const std::string& engineUrl);

// The open sockets of a run's kept connections, by the server they go to.
using KeptSockets = std::map<int, std::string>;

// Many pings at once on the calling thread (libcurl's multi interface), each
// within limits.ping, with at most 1 MiB of its reply kept; a failed
// exchange is logged in msg_dump.txt in logDir. Connections are kept alive
// between pings to one server (one idle connection per server), and TLS
// sessions are resumed on a reconnect. An idle connection that holds bytes
// when the next ping to its server starts (a reply nobody asked for) is shut
// and the ping sent on a new one, so such a reply never goes to another
// ping. Pings to one server are meant to go one at a time, as a run's lanes
// send them.
class CPingTransfers {
public:
    explicit CPingTransfers(std::string logDir, const TransportLimits& limits = {});
    ~CPingTransfers();
    CPingTransfers(const CPingTransfers&) = delete;
    CPingTransfers& operator=(const CPingTransfers&) = delete;

    // Starts one ping; status (may be null) gets its status texts. A URL that
    // cannot be pinged ends at once (the next Wait returns it).
    void Start(int id, const PingRequest& request, IStatusSink* status);
    // Pings started and not yet returned by Wait.
    std::size_t Pending() const { return m_active.size() + m_ended.size(); }
    // Moves the transfers on for at most waitMs and returns those that ended.
    std::vector<PingResult> Wait(int waitMs);

    // One ping, start to end, on the calling thread (its id is -1). Pings
    // that end meanwhile are kept for the next Wait.
    PingResult Ping(const PingRequest& request, IStatusSink* status = nullptr);

private:
    struct Transfer;
    void End(std::size_t index, int code);
    // Shuts the idle connections to server that hold unasked bytes.
    void DropStaleConnections(const std::string& server);

    std::string m_sLogDir;
    PingLimits m_limits;
    CurlShare m_share;                // TLS sessions of every transfer; freed last
    std::set<std::string> m_servers;  // engine servers seen: connections kept
    KeptSockets m_sockets;            // open connections and their servers
    CurlMulti m_multi;                // its kept connections close into m_sockets
    std::vector<std::unique_ptr<Transfer>> m_active;
    std::vector<PingResult> m_ended;
};

}  // namespace pingtide
