// One ping run: every blog (or the selected ones) to every engine. The run
// plans its pings (PingPlan), sends them lane by lane and records each as it
// ends (PingRecorder); it tells its front end through IPingProgress.
#pragma once
#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

#include "core/app/Settings.h"
#include "core/net/StatusSink.h"
#include "core/ping/History.h"
#include "core/ping/PingPlan.h"
#include "core/ping/PingRecorder.h"
#include "core/ping/TooSoonGuard.h"

namespace pingtide {

inline constexpr const char* kEmptyBlogListMessage = "Please add a blog URL to submit for a ping.";

// Where a run stands.
struct PingRunTotals {
    int blogs = 0;       // blogs of the run
    int pings = 0;       // pings of the run, those not sent included
    int blogsDone = 0;   // blogs whose every ping has ended
    int pingsDone = 0;   // pings that ended
    bool ended = false;  // the run is over: nothing follows
};

// What a run tells its front end; every call comes from the run's own
// thread. ShowStatus passes on the connection texts of the ping that most
// recently started.
class IPingProgress : public IStatusSink {
public:
    // A request went out: which blog, to which engine.
    virtual void PingStarted(const std::string& blogUrl, const std::string& engineHost) = 0;
    // A ping ended, sent or not; its page and history record are written.
    virtual void PingEnded(const PingRecord& record) = 0;
    // First when the run has planned its pings, then after every ping that
    // ended, last when the run is over (ended; the only call when the run
    // found no blogs).
    virtual void TotalsChanged(const PingRunTotals& totals) = 0;
    // A news check (changedOnly) could not read the blog's feed or page:
    // the blog is not pinged. Comes before the first ping starts.
    virtual void NewsCheckFailed(const std::string& blogUrl, const std::string& reason) {
        (void)blogUrl;
        (void)reason;
    }
};

struct PingRunParams {
    std::string programDir;
    bool selectedOnly = false;
    std::vector<std::string> selectedUrls;  // the selected rows' URLs
    int timeoutMs = 10000;                  // connect time-out of a ping
    int idleSeconds = 10;                   // a ping ends when nothing moves this long
    // Pings in flight at most, never more than one per engine server; 1 pings
    // one after the other in the order blogs x engines.
    int jobs = kDefaultPingJobs;
    // When it becomes true no further ping starts; those in flight end.
    const std::atomic<bool>* cancel = nullptr;
    // Pings the too-soon guard holds back (FindTooSoonPings, before the run):
    // each gets a skipped page and history record instead of a request.
    std::vector<TooSoonPing> tooSoon;
    size_t historyMaxRecords = kHistoryMaxRecords;
    // Only blogs with news: each blog is checked first (its feed, else its
    // page), and goes to an engine when its news is newer than that engine's
    // last acceptance of it. Blogs without news get no ping at all.
    bool changedOnly = false;
    // Everything up to the requests: lists read, news checked, guard
    // applied; nothing is sent and nothing written. summary.planned says
    // what would have been sent.
    bool dryRun = false;
};

// A request a dry run would have sent.
struct PlannedRequest {
    EngineKind kind = EngineKind::XmlRpc;
    bool extended = false;              // an extended engine's extendedPing, not its plain ping
    std::string engineUrl;              // without user name and password
    std::vector<std::string> blogUrls;  // one, or the blogs of one IndexNow request
    std::size_t urls = 0;               // IndexNow: the addresses it carries
};

// A blog whose feed or page could not be read for news.
struct NewsProblem {
    std::string blogUrl;
    std::string reason;
};

struct PingRunSummary {
    bool blogsLoaded = false;   // false: the list held no blog (to ping); kEmptyBlogListMessage tells the user
    bool resultsReady = false;  // the run went through its blogs: the results window follows
    bool cancelled = false;     // the cancel token stopped it
    int pings = 0;              // pings that ended, skipped ones included
    int accepted = 0;
    int skipped = 0;                  // not sent, counted in pings too: their engine did not answer
                                      //   earlier in the run, or the too-soon guard held them back
    int heldBack = 0;                 // of those, held back by the too-soon guard
    long long wallMs = 0;             // how long the run took
    std::vector<PingRecord> records;  // by counter
    int notRecorded = 0;              // pings whose history record could not be written
    std::string historyProblem;       // why (the first reason), or why the history could not be trimmed
    // Lines of pingsites.txt of a kind this version does not know: not pinged,
    // no counter taken.
    std::vector<EngineLine> unknownEngines;
    // A changedOnly run: the blogs it checked (M) and those with news for
    // some engine (N): "N of M blogs have news" (NewsCountText).
    bool changedOnly = false;
    int blogsChecked = 0;
    int blogsWithNews = 0;
    std::vector<NewsProblem> newsProblems;  // checks that failed: counted as failures
    std::string newsStateProblem;           // the news state could not be read or stored
    std::vector<PlannedRequest> planned;    // a dry run's requests, in the run's order
};

// "2 of 12 blogs have news", "1 of 12 blogs has news", "0 of 1 blog has news".
std::string NewsCountText(int withNews, int checked);

// What the run says once of an engine line of an unknown kind:
// unknown engine kind "foo" in pingsites.txt: foo https://x/ (not pinged)
std::string UnknownEngineText(const EngineLine& engine);

// A blog without an IndexNow key, to an IndexNow engine.
inline constexpr const char* kNoIndexNowKeyText =
    "not sent: the blog has no IndexNow key (see pingtide-cli help indexnow)";

// Runs the whole run on the calling thread: engines side by side, the blogs
// of one engine one after the other. A ping's counter (and so its page name)
// is its place in the order blogs x engines, whatever the order pings end.
// When an engine's server does not answer (name, connection, time-out, TLS),
// its remaining pings of the run are not sent and get "skipped" pages. Each
// blog URL is pinged once, however often the list holds it; every ping ends
// with a history record; one that cannot be written is counted and the run
// goes on. The history is trimmed, when due, once at the end.
PingRunSummary PingBlogs(const PingRunParams& params, IPingProgress& progress);

}  // namespace pingtide
