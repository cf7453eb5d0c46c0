#include "core/ping/PingRun.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/net/PingTransfers.h"

namespace pingtide {

namespace {

constexpr int kWaitSliceMs = 50;  // how often a run looks at its cancel token while it waits

using Clock = std::chrono::steady_clock;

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

// Sending: what goes to the engine for a planned ping, and what its answer means.
std::string PingRequestBody(const PingPlan& plan, const PlannedPing& ping) {
    const BlogEntry& blog = plan.blogs[ping.blog];
    return BuildPingRequest(blog.title, blog.url);
}

PingAnswer ReadAnswer(const PingResult& done, Clock::duration took) {
    PingAnswer answer;
    answer.verdict = ClassifyReply(done.exchange);
    answer.httpStatus = done.exchange.httpStatus;
    answer.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    answer.retryAfter = done.exchange.retryAfter;
    return answer;
}

PingAnswer NotSent(const std::string& why) { return PingAnswer{PingVerdict{PingOutcome::Skipped, why}, 0, 0, {}}; }

// The lanes of a run: one request at a time to one engine server, its pings
// in counter order, at most jobs requests in flight in all. A lane whose
// server did not answer sends nothing more.
class Lanes {
public:
    Lanes(const PingPlan& plan, std::size_t jobs) : m_plan(plan), m_lanes(plan.lanes), m_jobs(jobs) {
        for (std::size_t i = 0; i < plan.pings.size(); ++i)
            m_lanes[plan.engines[plan.pings[i].engine].lane].waiting.push_back(i);
    }

    // The next ping that may start, lowest counter first: with one job this
    // is the order blogs x engines. A ping that is not sent needs no slot.
    std::optional<std::size_t> Next() {
        Lane* next = nullptr;
        for (Lane& lane : m_lanes) {
            if (lane.busy || lane.waiting.empty()) continue;
            const bool sends = !lane.silent && !m_plan.pings[lane.waiting.front()].heldBack;
            if (sends && m_inFlight >= m_jobs) continue;
            if (next == nullptr || lane.waiting.front() < next->waiting.front()) next = &lane;
        }
        if (next == nullptr) return std::nullopt;
        const std::size_t i = next->waiting.front();
        next->waiting.pop_front();
        return i;
    }

    // Why a ping's lane sends no more; none when it does.
    const std::string* Silent(std::size_t ping) const {
        const Lane& lane = LaneOf(ping);
        return lane.silent ? &lane.silentText : nullptr;
    }

    void Sending(std::size_t ping) {
        LaneOf(ping).busy = true;
        ++m_inFlight;
    }

    void Ended(std::size_t ping, const PingResult& done) {
        Lane& lane = LaneOf(ping);
        lane.busy = false;
        --m_inFlight;
        if (done.serverDidNotAnswer && !lane.silent) {
            lane.silent = true;
            lane.silentText = "not sent: " + m_plan.engines[m_plan.pings[ping].engine].host +
                              " did not answer earlier in this run (" + done.exchange.reason + ")";
        }
    }

    std::size_t InFlight() const { return m_inFlight; }

private:
    struct Lane {
        std::deque<std::size_t> waiting;  // indices into the plan's pings
        bool busy = false;
        bool silent = false;     // did not answer: the rest are not sent
        std::string silentText;  // why, for the pages of the rest
    };
    Lane& LaneOf(std::size_t ping) { return m_lanes[m_plan.engines[m_plan.pings[ping].engine].lane]; }
    const Lane& LaneOf(std::size_t ping) const { return m_lanes[m_plan.engines[m_plan.pings[ping].engine].lane]; }

    const PingPlan& m_plan;
    std::vector<Lane> m_lanes;
    std::size_t m_jobs;
    std::size_t m_inFlight = 0;
};

}  // namespace

PingRunSummary PingBlogs(const PingRunParams& params, IPingProgress& progress) {
    const auto started = Clock::now();
    PingRunSummary summary;
    auto cancelled = [&] { return params.cancel != nullptr && params.cancel->load(); };

    const std::vector<std::string> engines = LoadPingSites(params.programDir);
    // After a run the program directory holds a blog list, if only an empty one.
    EnsureBlogList(params.programDir);
    const std::vector<BlogEntry> listed = LoadBlogs(params.programDir);
    summary.blogsLoaded = !listed.empty();
    std::vector<BlogEntry> toPing = params.selectedOnly ? SelectBlogs(listed, params.selectedUrls) : listed;
    KeepDistinctBlogs(toPing);
    // A last URL without its title line is shown, never pinged.
    std::erase_if(toPing, [](const BlogEntry& blog) { return !blog.hasTitleLine; });
    PingRunTotals totals;
    if (!summary.blogsLoaded) {
        totals.ended = true;
        progress.TotalsChanged(totals);
        return summary;
    }
    const PingPlan plan = PlanPingRun(std::move(toPing), engines, params.tooSoon);

    std::vector<int> pingsLeft = plan.pingsOfBlog;  // per blog, pings not ended yet
    totals.blogs = static_cast<int>(plan.blogs.size());
    totals.pings = static_cast<int>(plan.pings.size());
    totals.blogsDone = static_cast<int>(std::count(pingsLeft.begin(), pingsLeft.end(), 0));
    progress.TotalsChanged(totals);

    PingRecorder recorder(params.programDir, params.historyMaxRecords);
    if (!plan.pings.empty()) recorder.MakePageFolder();

    TransportLimits limits;
    limits.ping.connectMs = params.timeoutMs;
    limits.ping.idleSeconds = params.idleSeconds;
    CPingTransfers transfers(params.programDir, limits);
    Lanes lanes(plan, static_cast<std::size_t>(std::clamp(params.jobs, 1, kMaxPingJobs)));

    std::size_t latest = plan.pings.size();  // the ping that most recently started
    std::vector<LatestPingStatus> statusSinks;
    statusSinks.reserve(plan.pings.size());
    for (std::size_t i = 0; i < plan.pings.size(); ++i) statusSinks.emplace_back(&progress, &latest, i);
    std::vector<Clock::time_point> startedAt(plan.pings.size());

    auto finish = [&](std::size_t i, PingAnswer answer) {
        const PlannedPing& p = plan.pings[i];
        PingRecord record = recorder.Record(plan, p, std::move(answer));
        if (!record.recorded && summary.notRecorded++ == 0) summary.historyProblem = recorder.Problem();
        ++summary.pings;
        if (record.verdict.outcome == PingOutcome::Accepted) ++summary.accepted;
        if (record.verdict.outcome == PingOutcome::Skipped) ++summary.skipped;
        if (p.heldBack) ++summary.heldBack;
        ++totals.pingsDone;
        if (--pingsLeft[p.blog] == 0) ++totals.blogsDone;
        progress.PingEnded(record);
        progress.TotalsChanged(totals);
        summary.records.push_back(std::move(record));
    };

    for (;;) {
        while (!cancelled()) {
            const std::optional<std::size_t> next = lanes.Next();
            if (!next) break;
            const std::size_t i = *next;
            const PlannedPing& p = plan.pings[i];
            if (p.heldBack) {
                finish(i, NotSent(p.heldBackReason));
                continue;
            }
            if (const std::string* silent = lanes.Silent(i)) {
                finish(i, NotSent(*silent));
                continue;
            }
            lanes.Sending(i);
            latest = i;
            startedAt[i] = Clock::now();
            const PlannedEngine& engine = plan.engines[p.engine];
            progress.PingStarted(plan.blogs[p.blog].url, engine.host);
            transfers.Start(static_cast<int>(i), {engine.url, PingRequestBody(plan, p)}, &statusSinks[i]);
        }
        if (lanes.InFlight() == 0) break;

        for (PingResult& done : transfers.Wait(kWaitSliceMs)) {
            const auto i = static_cast<std::size_t>(done.id);
            lanes.Ended(i, done);
            finish(i, ReadAnswer(done, Clock::now() - startedAt[i]));
        }
    }

    if (!recorder.Finish() && summary.historyProblem.empty()) summary.historyProblem = recorder.Problem();
    summary.cancelled = cancelled() && static_cast<std::size_t>(summary.pings) < plan.pings.size();
    std::sort(summary.records.begin(), summary.records.end(),
              [](const PingRecord& a, const PingRecord& b) { return a.counter < b.counter; });
    totals.ended = true;
    progress.TotalsChanged(totals);
    summary.resultsReady = true;
    summary.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    return summary;
}

}  // namespace pingtide
