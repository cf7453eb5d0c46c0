#include "core/net/PingTransfers.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>

#include "core/net/CurlErrors.h"
#include "core/net/CurlSetup.h"
#include "core/net/FileHandle.h"
#include "core/net/PingSession.h"
#include "core/net/Url.h"
#include "core/app/Text.h"
#include "core/ping/HostPart.h"

namespace pingtide {

namespace {

constexpr std::size_t kMaxReplyKept = 1024 * 1024;  // the rest of a reply is read and dropped
constexpr std::size_t kMaxLogMessage = 9999;
constexpr unsigned long kContext = 1;

// What one exchange has seen so far; the callbacks turn its stages into
// status codes for the session.
struct Exchange {
    CPingSession session;
    std::string host;
    std::size_t bodySize = 0;
    std::size_t bodySent = 0;
    bool requestSent = false;
    bool receiving = false;
    bool responseReceived = false;
    std::string* reply = nullptr;
    // The connection may outlive the exchange: its socket is entered here
    // under the engine's server until it is closed.
    KeptSockets* kept = nullptr;
    std::string server;
    // Idle watch: the exchange ends when no byte has moved for idleSeconds.
    int idleSeconds = 10;
    curl_off_t moved = -1;
    std::chrono::steady_clock::time_point lastMove = std::chrono::steady_clock::now();
    bool idleExpired = false;

    void Moved() { lastMove = std::chrono::steady_clock::now(); }
    bool IdleFor(std::chrono::steady_clock::time_point now) const {
        return now - lastMove >= std::chrono::seconds(idleSeconds);
    }
    void Raise(unsigned long status, const std::string& info = {}) {
        session.OnStatusCallback(kContext, status, info.empty() ? nullptr : info.c_str(),
                                 info.empty() ? 0 : info.size() + 1);
    }
};

// libcurl's own low-speed check averages over several seconds and ends a
// silent exchange late; this one ends it when the idle time is up.
int OnTransferInfo(void* clientp, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* ex = static_cast<Exchange*>(clientp);
    const auto now = std::chrono::steady_clock::now();
    if (dlnow + ulnow != ex->moved) {
        ex->moved = dlnow + ulnow;
        ex->lastMove = now;
        return 0;
    }
    if (ex->IdleFor(now)) {
        ex->idleExpired = true;
        return 1;
    }
    return 0;
}

int OnResolverStart(void*, void*, void* userdata) {
    auto* ex = static_cast<Exchange*>(userdata);
    ex->Raise(kStatusResolvingName, ex->host);
    return 0;
}

curl_socket_t OnOpenSocket(void* clientp, curlsocktype, curl_sockaddr* address) {
    auto* ex = static_cast<Exchange*>(clientp);
    char text[INET6_ADDRSTRLEN] = "";
    if (address->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (address->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    ex->Raise(kStatusNameResolved, text);
    ex->Raise(kStatusConnectingToServer);
    int fd = socket(address->family, address->socktype, address->protocol);
    if (fd < 0) return CURL_SOCKET_BAD;
    (*ex->kept)[fd] = ex->server;
    return fd;
}

// A kept connection's close, whenever libcurl makes it.
int OnCloseKeptSocket(void* clientp, curl_socket_t item) {
    static_cast<KeptSockets*>(clientp)->erase(item);
    return close(item);
}

int OnPrereq(void* clientp, char*, char*, int, int) {
    auto* ex = static_cast<Exchange*>(clientp);
    ex->Raise(kStatusConnectedToServer);
    ex->Raise(kStatusSendingRequest);
    return CURL_PREREQFUNC_OK;
}

void MarkSentIfDone(Exchange* ex) {
    if (!ex->requestSent && ex->bodySent >= ex->bodySize) {
        ex->requestSent = true;
        ex->Raise(kStatusRequestSent);
    }
}

int OnDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* userp) {
    auto* ex = static_cast<Exchange*>(userp);
    if (type == CURLINFO_HEADER_IN || type == CURLINFO_DATA_IN || type == CURLINFO_DATA_OUT) ex->Moved();
    switch (type) {
        case CURLINFO_HEADER_OUT: MarkSentIfDone(ex); break;
        case CURLINFO_DATA_OUT:
            ex->bodySent += size;
            MarkSentIfDone(ex);
            break;
        case CURLINFO_HEADER_IN:
            if (!ex->receiving) {
                ex->receiving = true;
                ex->Raise(kStatusReceivingResponse);
            }
            // The empty line ends the reply's head.
            if (!ex->responseReceived &&
                ((size == 2 && data[0] == '\r' && data[1] == '\n') || (size == 1 && data[0] == '\n'))) {
                ex->responseReceived = true;
                ex->Raise(kStatusResponseReceived);
            }
            break;
        default: break;
    }
    return 0;
}

std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* userdata) {
    auto* ex = static_cast<Exchange*>(userdata);
    std::size_t n = size * count;
    ex->Moved();
    if (ex->reply->size() < kMaxReplyKept) {
        ex->reply->append(data, std::min(n, kMaxReplyKept - ex->reply->size()));
    }
    return n;
}

// Where a ping goes, as libcurl reads the engine's URL.
struct PingTarget {
    std::string url;  // what libcurl is given
    std::string host;
    std::string server;   // host[:port], for the failure log
    std::string process;  // path[?query], for the failure log
};

// Parses an engine URL (a URL without a scheme is taken as http). On a
// refused URL, reason holds why and logMessage/logServer what the failure
// log gets.
bool ParseTarget(const std::string& engineUrl, PingTarget& target, std::string& reason, std::string& logMessage,
                 std::string& logServer) {
    const std::optional<ParsedUrl> parsed = ParseUrl(WithDefaultScheme(engineUrl));
    if (!parsed) {
        reason = logMessage = "bad URL";
        logServer = WithoutUserInfo(engineUrl);
        return false;
    }
    target.host = parsed->host;
    target.server = parsed->host + (parsed->port.empty() ? "" : ":" + parsed->port);
    target.process = parsed->PathAndQuery();
    target.url = parsed->url;
    if (!IsWebScheme(parsed->scheme)) {
        reason = "unsupported scheme";
        logMessage = reason + " (" + parsed->scheme + ")";
        logServer = target.server;
        return false;
    }
    return true;
}

CurlList PingHeaders(const std::string& contentType) {
    CurlList headers;
    AppendToList(headers, "User-Agent: Microsoft Internet Explorer");
    AppendToList(headers, "Accept-Language: en-us");
    AppendToList(headers, "Content-Type: " + contentType);
    AppendToList(headers, "Connection: keep-alive");
    AppendToList(headers, "Expect:");
    return headers;
}

// The options of one ping exchange. ex, body, headers and errorText must
// outlive the handle's transfer. The connection stays open for the next ping
// to its server (ex.kept) and share holds the TLS sessions.
void SetPingOptions(CURL* c, Exchange& ex, const PingTarget& target, const std::string& body, curl_slist* headers,
                    char* errorText, const PingLimits& limits, CURLSH* share) {
    ApplyTlsSettings(c);
    curl_easy_setopt(c, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connectMs));
    ex.idleSeconds = limits.idleSeconds;
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnTransferInfo);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &ex);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.totalMs));
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnWrite);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &ex);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_FUNCTION, OnResolverStart);
    curl_easy_setopt(c, CURLOPT_RESOLVER_START_DATA, &ex);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &ex);
    // The connection's close may come after ex is gone.
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETFUNCTION, OnCloseKeptSocket);
    curl_easy_setopt(c, CURLOPT_CLOSESOCKETDATA, ex.kept);
    if (share != nullptr) curl_easy_setopt(c, CURLOPT_SHARE, share);
    curl_easy_setopt(c, CURLOPT_PREREQFUNCTION, OnPrereq);
    curl_easy_setopt(c, CURLOPT_PREREQDATA, &ex);
    // The debug hook only marks the stages; nothing is printed.
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &ex);
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
}

// The failures after which the server has not answered at all: its name did
// not resolve, nobody took the connection, it stayed silent or the secure
// connection could not be made.
bool ServerDidNotAnswer(CURLcode code, bool idleExpired) {
    if (idleExpired) return true;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS: return true;
        default: return false;
    }
}

// What the end of an exchange leaves in result; the failure log message when
// it failed (empty when it completed).
std::string EndExchange(CURL* c, CURLcode rc, const Exchange& ex, const char* errorText, PingResult& done) {
    ExchangeResult& result = done.exchange;
    char* contentType = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr)
        done.contentType = contentType;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    result.httpStatus = status;
    // A throttling engine may say how long to wait.
    result.retryAfter.clear();
    curl_header* retryAfter = nullptr;
    if (curl_easy_header(c, "Retry-After", 0, CURLH_HEADER, -1, &retryAfter) == CURLHE_OK && retryAfter != nullptr)
        result.retryAfter = retryAfter->value;
    result.completed = rc == CURLE_OK;
    if (result.completed) return {};
    long osErrno = 0;
    curl_easy_getinfo(c, CURLINFO_OS_ERRNO, &osErrno);
    result.reason = ex.idleExpired ? std::string("timed out") : CurlFailureReason(rc, osErrno);
    std::string message = result.reason;
    if (errorText[0] != '\0') message += " (" + std::string(errorText) + ")";
    return message;
}

// The reply as a zero-terminated text, with the edits two engines' answers get.
std::string ReplyText(const std::string& engineUrl, const std::string& reply) {
    std::string text = reply.substr(0, reply.find('\0'));
    if (engineUrl.find("search4rss") != std::string::npos) {
        std::size_t at = text.find("Add Your Feed");
        if (at != std::string::npos) text.erase(0, at);
    } else if (engineUrl.find("rubhub") != std::string::npos) {
        text = "<h2>Thank you for adding your RSS feed.</h2><BR>" + text;
    }
    return text;
}

void AppendFailureLog(const std::string& logDir, const std::string& message, const std::string& server,
                      const std::string& process) {
    std::string path = logDir.empty() ? std::string("msg_dump.txt") : logDir + "/msg_dump.txt";
    FileHandle f(std::fopen(path.c_str(), "ab"));
    if (!f) return;
    std::string record = message.substr(0, kMaxLogMessage) + "\n" + "The server was " + server + "\n" +
                         "The process was " + process + "\n";
    std::fwrite(record.data(), 1, record.size(), f.get());
}

}  // namespace

std::string EngineServer(const std::string& engineUrl) {
    EnsureCurlReady();
    const std::optional<ParsedUrl> parsed = ParseUrl(WithDefaultScheme(engineUrl));
    if (!parsed) return engineUrl;
    return AsciiLower(parsed->scheme + "://" + parsed->host + ":" + parsed->portOrDefault);
}

struct CPingTransfers::Transfer {
    int id = 0;
    std::string engineUrl;
    PingTarget target;
    std::string body;
    std::string reply;
    Exchange ex;
    CurlList headers;
    char errorText[CURL_ERROR_SIZE] = "";
    CurlEasy curl;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

CPingTransfers::CPingTransfers(std::string logDir, const TransportLimits& limits)
    : m_sLogDir(std::move(logDir)), m_limits(limits.ping) {
    EnsureCurlReady();
    // Every transfer runs on this thread: the share needs no locks. Without
    // it each new handle would start with no TLS session to resume.
    m_share.reset(curl_share_init());
    if (m_share) curl_share_setopt(m_share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    m_multi.reset(curl_multi_init());
}

CPingTransfers::~CPingTransfers() {
    for (auto& t : m_active) {
        if (m_multi) curl_multi_remove_handle(m_multi.get(), t->curl.get());
        t->curl.reset();
    }
    m_active.clear();
    // The kept connections close here, before the share whose sessions they used.
    m_multi.reset();
}

void CPingTransfers::Start(int id, const PingRequest& request, IStatusSink* status) {
    auto t = std::make_unique<Transfer>();
    t->id = id;
    t->engineUrl = request.url;
    t->body = request.body;
    t->ex.session.m_pStatusSink = status;
    t->ex.bodySize = t->body.size();
    t->ex.reply = &t->reply;

    PingResult failed;
    failed.id = id;
    std::string logMessage, logServer;
    if (!ParseTarget(request.url, t->target, failed.exchange.reason, logMessage, logServer)) {
        AppendFailureLog(m_sLogDir, logMessage, logServer, t->target.process);
        m_ended.push_back(std::move(failed));
        return;
    }
    t->curl.reset(curl_easy_init());
    if (!t->curl || !m_multi) {
        failed.exchange.reason = "cannot start a web session";
        AppendFailureLog(m_sLogDir, failed.exchange.reason, t->target.server, t->target.process);
        m_ended.push_back(std::move(failed));
        return;
    }
    t->ex.host = t->target.host;
    t->ex.server = EngineServer(request.url);
    t->ex.kept = &m_sockets;
    // Only while no other ping to the server is in flight are all its
    // connections idle.
    const bool serverIdle = std::none_of(m_active.begin(), m_active.end(),
                                         [&](const auto& other) { return other->ex.server == t->ex.server; });
    if (serverIdle) DropStaleConnections(t->ex.server);
    t->ex.Raise(kStatusHandleCreated);
    t->headers = PingHeaders(request.contentType);
    SetPingOptions(t->curl.get(), t->ex, t->target, t->body, t->headers.get(), t->errorText, m_limits, m_share.get());
    // One idle connection kept per engine server this run has seen.
    if (m_servers.insert(t->ex.server).second) {
        curl_multi_setopt(m_multi.get(), CURLMOPT_MAXCONNECTS, static_cast<long>(m_servers.size()));
    }
    t->ex.Moved();
    curl_multi_add_handle(m_multi.get(), t->curl.get());
    m_active.push_back(std::move(t));
}

void CPingTransfers::DropStaleConnections(const std::string& server) {
    for (const auto& [fd, to] : m_sockets) {
        if (to != server) continue;
        char byte = 0;
        if (recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) continue;
        // Bytes on an idle connection answer no request of ours. They are
        // read away and the connection shut, so libcurl finds it closed and
        // sends the ping on a new one.
        char sink[4096];
        for (int i = 0; i < 256 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
        }
        shutdown(fd, SHUT_RDWR);
    }
}

void CPingTransfers::End(std::size_t index, int code) {
    std::unique_ptr<Transfer> t = std::move(m_active[index]);
    m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(index));
    curl_multi_remove_handle(m_multi.get(), t->curl.get());

    const auto rc = static_cast<CURLcode>(code);
    PingResult done;
    done.id = t->id;
    const std::string failure = EndExchange(t->curl.get(), rc, t->ex, t->errorText, done);
    if (!failure.empty()) {
        AppendFailureLog(m_sLogDir, failure, t->target.server, t->target.process);
        done.serverDidNotAnswer = ServerDidNotAnswer(rc, t->ex.idleExpired);
    }
    t->curl.reset();
    t->ex.Raise(kStatusHandleClosing);
    done.exchange.reply = ReplyText(t->engineUrl, t->reply);
    done.duration =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t->started);
    m_ended.push_back(std::move(done));
}

std::vector<PingResult> CPingTransfers::Wait(int waitMs) {
    CURLM* multi = m_multi.get();
    auto collect = [&] {
        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            for (std::size_t i = 0; i < m_active.size(); ++i) {
                if (m_active[i]->curl.get() == msg->easy_handle) {
                    End(i, msg->data.result);
                    break;
                }
            }
        }
        // The idle watch: libcurl may not look at a silent transfer for a
        // long while, so its clock is read here too.
        const auto now = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < m_active.size();) {
            Exchange& ex = m_active[i]->ex;
            if (ex.IdleFor(now)) {
                ex.idleExpired = true;
                End(i, CURLE_OPERATION_TIMEDOUT);
            } else {
                ++i;
            }
        }
    };

    if (m_ended.empty() && multi != nullptr && !m_active.empty()) {
        collect();
        if (m_ended.empty()) {
            curl_multi_poll(multi, nullptr, 0, std::max(0, waitMs), nullptr);
            collect();
        }
    }
    std::vector<PingResult> ended;
    ended.swap(m_ended);
    return ended;
}

PingResult CPingTransfers::Ping(const PingRequest& request, IStatusSink* status) {
    constexpr int kOwnId = -1;
    constexpr int kWaitSliceMs = 100;
    Start(kOwnId, request, status);
    PingResult mine;
    std::vector<PingResult> others;
    for (bool found = false; !found;) {
        for (PingResult& done : Wait(kWaitSliceMs)) {
            if (!found && done.id == kOwnId) {
                mine = std::move(done);
                found = true;
            } else {
                others.push_back(std::move(done));
            }
        }
    }
    for (PingResult& other : others) m_ended.push_back(std::move(other));
    return mine;
}

}  // namespace pingtide
