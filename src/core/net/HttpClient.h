// Pingtide's web client: ping submission, page lines and file downloads.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/net/AddressRule.h"
#include "core/net/StatusSink.h"
#include "core/ping/PingMessage.h"

namespace pingtide {

// Asks the user for a user name and a password when a server answers 401.
// The window program shows a small dialog; the command line has none.
// Called on the thread doing the download. False: the user gave nothing.
class ICredentialPrompt {
public:
    virtual ~ICredentialPrompt() = default;
    virtual bool AskCredentials(const std::string& url, std::string& user, std::string& password) = 0;
};

// The label of a download's progress window. Called on the download worker
// thread: a window implementation hands the text over to its own thread.
class IProgressLabel {
public:
    virtual ~IProgressLabel() = default;
    virtual void SetLabelText(const std::string& text) = 0;
};

// What the last GetPageLines saw.
struct PageDownloadInfo {
    long nStatus = 0;          // status of the response whose body was read
    std::string sUrl;          // the URL that body came from
    bool bSecure = false;      // every request of the download went over https
    bool bComplete = false;    // the body was read to its end
    std::string sError;        // why not, when something failed
};

// Only one page or file download runs at a time in the whole program.
extern std::mutex DownloadMutex;

class CHttpClient {
public:
    // logDir: where msg_dump.txt is written (the program directory).
    explicit CHttpClient(std::string logDir = "");
    ~CHttpClient();

    int m_nTimeout = 10000;          // ping connect time-out, ms
    int m_nIdleSeconds = 10;         // a ping ends when no byte moves this long
    int m_nTotalTimeoutMs = 60000;   // and lasts no longer than this in all

    // Every page and file download ends in time and cannot fill the disk.
    long m_nPageTimeLimitMs = 60 * 1000;           // GetPageLines, all requests together
    std::size_t m_nPageSizeCap = 1024 * 1024;      // of a page's body
    long m_nFileTimeLimitMs = 30 * 60 * 1000;      // DownloadFile
    std::size_t m_nFileSizeCap = 512u * 1024 * 1024;
    // Page and file downloads never follow a redirect from a public address
    // to one this rule calls non-public.
    RedirectGuard::Rule m_isPublicAddress = IsPublicAddress;

    // Posts one ping body to an engine, writes the reply text (CR LF) to
    // outputFile, logs a failed exchange in msg_dump.txt. Returns the reply
    // text (at most 4999 characters) or "FAILED".
    std::string SubmitPing(const std::string& engineUrl, const std::string& outputFile,
                           const std::string& body, IStatusSink* statusWnd);

    // What the last SubmitPing knew: completed, HTTP status, reason, reply text.
    const ExchangeResult& LastExchange() const { return m_lastExchange; }

    // Downloads a text page and returns its lines (LF ends a line, CR bytes
    // are dropped). "http://" goes in front of a URL without a scheme; http
    // and https are fetched. A 401 asks prompt (when given) and retries once;
    // one 301/302/303 is followed when its target answers 200, never from
    // https to http; a relative Location is taken relative to the URL that
    // answered. The whole download ends after m_nPageTimeLimitMs and at
    // m_nPageSizeCap bytes ("timed out", "larger than ..."), the reason in
    // LastPage().sError. The body is read whatever the status. Returns none when
    // the URL or a redirect is refused; a failure while reading returns the
    // lines read so far (see LastPage()). Blocks the calling thread.
    std::optional<std::vector<std::string>> GetPageLines(const std::string& url,
                                                         ICredentialPrompt* prompt = nullptr);
    const PageDownloadInfo& LastPage() const { return m_lastPage; }

    // Downloads url into localFile and blocks the
    // calling thread until it is done: a window runs it off its own thread.
    // Progress texts go to progressWnd. A body chunk that holds "<html>"
    // (any case), an empty body, a refused redirect or a broken connection
    // leave no file, and so does a download that passes m_nFileTimeLimitMs
    // or m_nFileSizeCap. Returns whether the file exists.
    bool DownloadFile(const std::string& url, const std::string& localFile, IProgressLabel* progressWnd,
                      ICredentialPrompt* prompt = nullptr);
    // The message the user should see after the last DownloadFile ("Cannot
    // open internet connection." or why the file cannot be created); empty
    // when there is none. The caller shows it in a message box.
    const std::string& DownloadMessage() const { return m_sDownloadMessage; }

    std::vector<std::string> m_pageLines;  // lines of the last page download

private:
    struct EngineAddress;  // scheme://host[:port]/path?query, split by libcurl

    // One POST of body to the engine; fills reply with what arrived (even
    // before a failure). True when the exchange completed.
    bool PostToServer(const EngineAddress& address, const std::string& body, std::string& reply,
                      IStatusSink* statusWnd);
    // Appends the three lines of a failed exchange to msg_dump.txt.
    void LogFailure(const std::string& message, const std::string& server, const std::string& process) const;

    std::string m_sLogDir;
    ExchangeResult m_lastExchange;
    PageDownloadInfo m_lastPage;
    std::string m_sDownloadMessage;
};

// The CA bundle for https (PINGTIDE_CA_BUNDLE overrides the system's).
// Applied to every libcurl handle the program makes.
void ApplyTlsSettings(void* curlHandle);

// libcurl's one-time set-up; every user of libcurl calls it first.
void EnsureCurlReady();

// The server an engine URL points at, "scheme://host:port" in lower case
// with the scheme's default port filled in; a URL libcurl cannot read is its
// own server. Engines on one server share it.
std::string EngineServer(const std::string& engineUrl);

// The open sockets of a run's kept connections, by the server they go to.
using KeptSockets = std::map<int, std::string>;

// Many pings at once on the calling thread (libcurl's multi interface). Each
// is the exchange SubmitPing makes, with the same headers, time-outs, reply
// cap and failure log (msg_dump.txt), but no reply file is written.
// Connections are kept alive between pings to one server (one idle
// connection per server), and TLS sessions are resumed on a reconnect. An
// idle connection that holds bytes when the next ping to its server starts
// (a reply nobody asked for) is shut and the ping sent on a new one, so such
// a reply never goes to another ping. Pings to one server are meant to go
// one at a time, as a run's lanes send them.
class CPingTransfers {
public:
    explicit CPingTransfers(std::string logDir);
    ~CPingTransfers();
    CPingTransfers(const CPingTransfers&) = delete;
    CPingTransfers& operator=(const CPingTransfers&) = delete;

    int m_nTimeout = 10000;          // connect time-out, ms
    int m_nIdleSeconds = 10;         // a ping ends when no byte moves this long
    int m_nTotalTimeoutMs = 60000;   // and lasts no longer than this in all

    struct Finished {
        int id = 0;
        ExchangeResult exchange;          // reply with the engines' edits, as SubmitPing leaves it
        bool serverDidNotAnswer = false;  // could not resolve or connect, timed out, TLS failed
    };

    // Starts one ping; status (may be null) gets its status texts. A URL that
    // cannot be pinged ends at once (the next Wait returns it).
    void Start(int id, const std::string& engineUrl, const std::string& body, IStatusSink* status);
    // Pings started and not yet returned by Wait.
    std::size_t Pending() const { return m_active.size() + m_ended.size(); }
    // Moves the transfers on for at most waitMs and returns those that ended.
    std::vector<Finished> Wait(int waitMs);

private:
    struct Transfer;
    void End(std::size_t index, int code);
    // Shuts the idle connections to server that hold unasked bytes.
    void DropStaleConnections(const std::string& server);

    void* m_multi = nullptr;
    void* m_share = nullptr;         // TLS sessions of every transfer
    std::set<std::string> m_servers;  // engine servers seen: connections kept
    KeptSockets m_sockets;            // open connections and their servers
    std::string m_sLogDir;
    std::vector<std::unique_ptr<Transfer>> m_active;
    std::vector<Finished> m_ended;
};

}  // namespace pingtide
