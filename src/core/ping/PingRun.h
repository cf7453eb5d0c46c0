// One ping run: every blog (or the selected ones) to every engine.
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "History.h"
#include "PingMessage.h"
#include "TooSoonGuard.h"
#include "net/StatusSink.h"

namespace pingtide {

// The run flags shared by the run and whoever controls it.
extern std::atomic<bool> g_bPingDone;
extern std::atomic<bool> g_bPingCancel;
extern std::atomic<bool> g_bResultsReady;

inline constexpr const char* kEmptyBlogListMessage = "Please add a blog URL to submit for a ping.";

struct PingRecord {
    int counter = 0;
    std::string blogUrl;
    std::string blogTitle;
    std::string blogHost;
    std::string engineUrl;
    std::string engineHost;
    std::string pagePath;
    bool pageWritten = false;
    PingVerdict verdict;
    long httpStatus = 0;       // 0 when no status line arrived (or nothing was sent)
    long long durationMs = 0;  // how long the exchange took
};

// What the run tells the progress window (or the command line). Every call
// comes from the run's own thread.
class IPingProgress : public IStatusSink {
public:
    virtual void SetBlog(const std::string& blogUrl) = 0;        // "From:" label
    virtual void SetEngine(const std::string& engineHost) = 0;   // "To:" label
    virtual void SetRanges(int totalMax, int currentMax) = 0;    // positions 0, steps 1
    virtual void StepTotal() = 0;
    virtual void StepCurrent() = 0;                              // wraps past its maximum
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
    int timeoutMs = 10000;
    // Pings the too-soon guard holds back (FindTooSoonPings, before the run):
    // each gets a skipped page and history record instead of a request.
    std::vector<TooSoonPing> tooSoon;
    size_t historyMaxRecords = kHistoryMaxRecords;
};

struct PingRunSummary {
    bool blogsLoaded = false;
    int pings = 0;
    int accepted = 0;
    int skipped = 0;  // pings not sent; counted in pings too
    std::vector<PingRecord> records;
};

// Runs the whole run on the calling thread. Each blog URL is pinged once,
// however often the list holds it; every ping ends with a history record.
// Clears g_bResultsReady at its start, sets it when blogs were loaded, and
// sets g_bPingDone last.
PingRunSummary PingWorker(const PingRunParams& params);

// Engines the run passes over by name.
bool IsSkippedEngine(const std::string& engineUrl);

}  // namespace pingtide
