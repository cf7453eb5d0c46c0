#include "core/ping/PingRun.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <unordered_map>

#include "core/ping/HostPart.h"
#include "core/ping/ResultPages.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/app/ProgramDir.h"
#include "core/net/HttpClient.h"

namespace pingtide {

namespace {

constexpr int kWaitSliceMs = 50;  // how often a run looks at its cancel token while it waits

// One ping of the run, in the order blogs x engines.
struct PlannedPing {
    std::size_t blog = 0;
    std::size_t engine = 0;
    int counter = 0;
    const std::string* heldBack = nullptr;  // not sent: why the too-soon guard holds it back
    std::chrono::steady_clock::time_point started;
};

// The pings to one engine server: one in flight at a time, in blog order.
struct Lane {
    std::deque<std::size_t> waiting;  // indices into the plan
    bool busy = false;
    bool silent = false;     // did not answer: the rest are not sent
    std::string silentText;  // why, for the pages of the rest
};

// Passes on the status texts of the ping that most recently started only.
class LatestPingStatus : public IStatusSink {
public:
    LatestPingStatus(IPingProgress* progress, const std::size_t* latest, std::size_t ping)
        : m_progress(progress), m_latest(latest), m_ping(ping) {}
    void ShowStatus(const std::string& text) override {
        if (*m_latest == m_ping) m_progress->ShowStatus(text);
    }

private:
    IPingProgress* m_progress;
    const std::size_t* m_latest;
    std::size_t m_ping;
};

}  // namespace

bool IsSkippedEngine(const std::string& engineUrl) {
    return engineUrl.find("lasermemory") != std::string::npos ||
           engineUrl.find("blogrolling") != std::string::npos;
}

namespace {

HistoryRecord ToHistory(const PingRecord& record) {
    HistoryRecord entry;
    entry.time = FormatUtcTime(HistoryClock::now());
    entry.blogUrl = record.blogUrl;
    entry.blogTitle = record.blogTitle;
    entry.engineUrl = record.engineUrl;
    entry.outcome = HistoryOutcomeWord(record.verdict.outcome);
    entry.text = record.verdict.text;
    entry.httpStatus = record.httpStatus;
    entry.durationMs = record.durationMs;
    entry.until = record.retryUntil;
    return entry;
}

// The guard's pings by engine URL and blog key, looked up once per ping.
class HeldBack {
public:
    explicit HeldBack(const std::vector<TooSoonPing>& held) {
        for (const TooSoonPing& ping : held) m_reasons.emplace(Key(ping.blogUrl, ping.engineUrl), ping.reason);
    }
    const std::string* Reason(const std::string& blogUrl, const std::string& engineUrl) const {
        if (m_reasons.empty()) return nullptr;
        const auto it = m_reasons.find(Key(blogUrl, engineUrl));
        return it == m_reasons.end() ? nullptr : &it->second;
    }

private:
    static std::string Key(const std::string& blogUrl, const std::string& engineUrl) {
        return engineUrl + '\n' + BlogUrlKey(blogUrl);
    }
    std::unordered_map<std::string, std::string> m_reasons;
};

}  // namespace

PingRunSummary PingWorker(const PingRunParams& params) {
    const auto started = std::chrono::steady_clock::now();
    PingRunSummary summary;
    IPingProgress* progress = params.progress;
    auto cancelled = [&] { return params.cancel != nullptr && params.cancel->load(); };

    const std::vector<std::string> engines = LoadPingSites(params.programDir);
    // After a run the program directory holds a blog list, if only an empty one.
    EnsureBlogList(params.programDir);
    const std::vector<BlogEntry> listed = LoadBlogs(params.programDir);
    summary.blogsLoaded = !listed.empty();
    std::vector<BlogEntry> toPing = params.bSelectedOnly ? SelectBlogs(listed, params.selectedUrls) : listed;
    KeepDistinctBlogs(toPing);
    // A last URL without its title line is shown, never pinged.
    std::erase_if(toPing, [](const BlogEntry& blog) { return !blog.hasTitleLine; });
    HistoryWriter history(params.programDir, params.historyMaxRecords);
    const HeldBack heldBack(params.tooSoon);
    if (!summary.blogsLoaded) {
        progress->HideProgress();
        progress->EmptyBlogList();
        return summary;
    }
    const std::size_t blogs = toPing.size();

    // Engines on one server share its lane.
    std::vector<Lane> lanes;
    std::vector<std::size_t> laneOf(engines.size());
    std::vector<std::string> engineHosts(engines.size());
    // An engine URL's user name and password go with its requests only.
    std::vector<std::string> shownEngines(engines.size());
    std::map<std::string, std::size_t> laneByServer;
    for (std::size_t e = 0; e < engines.size(); ++e) {
        engineHosts[e] = HostPart(engines[e]);
        shownEngines[e] = WithoutUserInfo(engines[e]);
        auto [it, added] = laneByServer.emplace(EngineServer(engines[e]), lanes.size());
        if (added) lanes.emplace_back();
        laneOf[e] = it->second;
    }

    std::vector<PlannedPing> plan;
    std::vector<int> pingsLeft(blogs, 0);  // per blog, pings not ended yet
    int counter = 1;
    for (std::size_t k = 0; k < blogs; ++k) {
        for (std::size_t e = 0; e < engines.size(); ++e) {
            if (IsSkippedEngine(engines[e])) continue;
            lanes[laneOf[e]].waiting.push_back(plan.size());
            plan.push_back({k, e, counter++, heldBack.Reason(toPing[k].url, engines[e]), {}});
            ++pingsLeft[k];
        }
    }

    progress->SetRanges(static_cast<int>(blogs), static_cast<int>(plan.size()));
    progress->ShowProgress();
    for (std::size_t k = 0; k < blogs; ++k) {
        if (pingsLeft[k] == 0) progress->StepTotal();
    }

    const std::string folder = JoinPath(params.programDir, kResultFolder);
    if (!plan.empty()) ::mkdir(folder.c_str(), 0755);  // an existing folder is fine

    CPingTransfers transfers(params.programDir);
    transfers.m_nTimeout = params.timeoutMs;
    transfers.m_nIdleSeconds = params.idleSeconds;
    const std::size_t jobs = static_cast<std::size_t>(std::clamp(params.jobs, 1, kMaxPingJobs));

    std::size_t latest = plan.size();  // the ping that most recently started
    std::vector<LatestPingStatus> statusSinks;
    statusSinks.reserve(plan.size());
    for (std::size_t i = 0; i < plan.size(); ++i) statusSinks.emplace_back(progress, &latest, i);

    auto finish = [&](std::size_t i, PingVerdict verdict, long httpStatus, long long durationMs,
                      const std::string& retryAfter = {}) {
        const PlannedPing& p = plan[i];
        PingRecord record;
        record.counter = p.counter;
        record.blogUrl = toPing[p.blog].url;
        record.blogTitle = toPing[p.blog].title;
        record.httpStatus = httpStatus;
        record.durationMs = durationMs;
        record.blogHost = HostPart(record.blogUrl);
        record.engineUrl = shownEngines[p.engine];
        record.engineHost = engineHosts[p.engine];
        record.pagePath = JoinPath(folder, ResultPageName(record.blogHost, record.counter, record.engineHost));
        record.verdict = std::move(verdict);
        if (record.verdict.outcome == PingOutcome::Throttled && !retryAfter.empty()) {
            if (auto until = RetryAfterTime(retryAfter, HistoryClock::now())) record.retryUntil = FormatUtcTime(*until);
        }
        record.pageWritten = WriteResultPage(record.pagePath, record.engineHost, record.blogUrl, record.verdict);
        record.recorded = history.Append(ToHistory(record));
        if (!record.recorded && summary.notRecorded++ == 0) summary.historyProblem = history.Problem();

        ++summary.pings;
        if (record.verdict.outcome == PingOutcome::Accepted) ++summary.accepted;
        if (record.verdict.outcome == PingOutcome::Skipped) ++summary.skipped;
        if (p.heldBack != nullptr) ++summary.heldBack;
        progress->StepCurrent();
        if (--pingsLeft[p.blog] == 0) progress->StepTotal();
        progress->PingFinished(record);
        summary.records.push_back(std::move(record));
    };

    std::size_t inFlight = 0;
    for (;;) {
        // Start what may start, lowest counter first: with one job this is
        // the order blogs x engines. A ping that is not sent needs no slot.
        while (!cancelled()) {
            Lane* next = nullptr;
            for (Lane& lane : lanes) {
                if (lane.busy || lane.waiting.empty()) continue;
                const bool sends = !lane.silent && plan[lane.waiting.front()].heldBack == nullptr;
                if (sends && inFlight >= jobs) continue;
                if (next == nullptr || lane.waiting.front() < next->waiting.front()) next = &lane;
            }
            if (next == nullptr) break;
            const std::size_t i = next->waiting.front();
            next->waiting.pop_front();
            PlannedPing& p = plan[i];
            if (p.heldBack != nullptr) {
                finish(i, PingVerdict{PingOutcome::Skipped, *p.heldBack}, 0, 0);
                continue;
            }
            if (next->silent) {
                finish(i, PingVerdict{PingOutcome::Skipped, next->silentText}, 0, 0);
                continue;
            }
            next->busy = true;
            ++inFlight;
            latest = i;
            p.started = std::chrono::steady_clock::now();
            progress->SetBlog(toPing[p.blog].url);
            progress->SetEngine(engineHosts[p.engine]);
            transfers.Start(static_cast<int>(i), engines[p.engine], BuildPingRequest(toPing[p.blog].title, toPing[p.blog].url),
                            &statusSinks[i]);
        }
        if (inFlight == 0) break;

        for (CPingTransfers::Finished& done : transfers.Wait(kWaitSliceMs)) {
            const auto i = static_cast<std::size_t>(done.id);
            Lane& lane = lanes[laneOf[plan[i].engine]];
            lane.busy = false;
            --inFlight;
            if (done.serverDidNotAnswer && !lane.silent) {
                lane.silent = true;
                lane.silentText = "not sent: " + engineHosts[plan[i].engine] + " did not answer earlier in this run (" +
                                  done.exchange.reason + ")";
            }
            const auto took = std::chrono::steady_clock::now() - plan[i].started;
            finish(i, ClassifyReply(done.exchange), done.exchange.httpStatus,
                   std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), done.exchange.retryAfter);
        }
    }

    if (!history.Finish() && summary.historyProblem.empty()) summary.historyProblem = history.Problem();
    summary.cancelled = cancelled() && static_cast<std::size_t>(summary.pings) < plan.size();
    std::sort(summary.records.begin(), summary.records.end(),
              [](const PingRecord& a, const PingRecord& b) { return a.counter < b.counter; });
    progress->HideProgress();
    summary.resultsReady = true;
    summary.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
                         .count();
    return summary;
}

}  // namespace pingtide
