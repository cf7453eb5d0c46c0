// One ping run: every blog (or the selected ones) to every engine.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "core/app/Settings.h"
#include "core/ping/History.h"
#include "core/ping/PingMessage.h"
#include "core/ping/TooSoonGuard.h"
#include "core/net/StatusSink.h"

namespace pingtide {

inline constexpr const char* kEmptyBlogListMessage = "Please add a blog URL to submit for a ping.";

struct PingRecord {
    int counter = 0;
    std::string blogUrl;
    std::string blogTitle;
    std::string blogHost;
    std::string engineUrl;     // as shown and recorded: without user name and password
    std::string engineHost;
    std::string pagePath;
    bool pageWritten = false;
    PingVerdict verdict;
    long httpStatus = 0;       // 0 when no status line arrived (or nothing was sent)
    long long durationMs = 0;  // how long the exchange took
    std::string retryUntil;    // throttled: until when the engine asked to wait (UTC), "" when it did not
    bool recorded = true;      // its history record was written
};

// What the run tells the progress window (or the command line). Every call
// comes from the run's own thread.
class IPingProgress : public IStatusSink {
public:
    // "From:" and "To:" of the ping that most recently started; the status
    // texts (ShowStatus) are that ping's too.
    virtual void SetBlog(const std::string& blogUrl) = 0;
    virtual void SetEngine(const std::string& engineHost) = 0;
    // totalMax: blogs; currentMax: pings. Positions 0, steps 1.
    virtual void SetRanges(int totalMax, int currentMax) = 0;
    virtual void StepTotal() = 0;    // every ping of one more blog has ended
    virtual void StepCurrent() = 0;  // one more ping has ended
    virtual void ShowProgress() = 0;                             // shown, animation playing
    virtual void HideProgress() = 0;
    virtual void EmptyBlogList() = 0;                            // show kEmptyBlogListMessage
    virtual void PingFinished(const PingRecord& record) = 0;     // after the page is written
};

struct PingRunParams {
    std::string programDir;
    bool bSelectedOnly = false;
    std::vector<std::string> selectedUrls;  // the selected rows' URLs
    IPingProgress* progress = nullptr;      // required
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
};

struct PingRunSummary {
    bool blogsLoaded = false;
    bool resultsReady = false;  // the run went through its blogs: the results window follows
    bool cancelled = false;     // the cancel token stopped it
    int pings = 0;              // pings that ended, skipped ones included
    int accepted = 0;
    int skipped = 0;            // not sent, counted in pings too: their engine did not answer
                                //   earlier in the run, or the too-soon guard held them back
    int heldBack = 0;           // of those, held back by the too-soon guard
    long long wallMs = 0;       // how long the run took
    std::vector<PingRecord> records;  // by counter
    int notRecorded = 0;        // pings whose history record could not be written
    std::string historyProblem; // why (the first reason), or why the history could not be trimmed
};

// Runs the whole run on the calling thread: engines side by side, the blogs
// of one engine one after the other. A ping's counter (and so its page name)
// is its place in the order blogs x engines, whatever the order pings end.
// When an engine's server does not answer (name, connection, time-out, TLS),
// its remaining pings of the run are not sent and get "skipped" pages. Each
// blog URL is pinged once, however often the list holds it; every ping ends
// with a history record; one that cannot be written is counted and the run
// goes on. The history is trimmed, when due, once at the end.
PingRunSummary PingWorker(const PingRunParams& params);

// Engines the run passes over by name.
bool IsSkippedEngine(const std::string& engineUrl);

}  // namespace pingtide
