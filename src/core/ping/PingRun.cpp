#include "core/ping/PingRun.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "core/app/BlogData.h"

#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/net/PageDownload.h"
#include "core/net/PingTransfers.h"
#include "core/ping/EngineKinds.h"
#include "core/ping/HostPart.h"
#include "core/ping/NewsPlan.h"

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
enum class Sent { Ping, ExtendedPing, WebSub, IndexNow };

PingRequest PlainPing(const PingPlan& plan, const PlannedPing& ping) {
    const BlogEntry& blog = plan.blogs[ping.blog];
    return {plan.engines[ping.engine].url, BuildPingRequest(blog.title, blog.url)};
}

PingAnswer ReadAnswer(const PingResult& done, Sent sent, Clock::duration took) {
    PingAnswer answer;
    answer.verdict = sent == Sent::WebSub     ? ReadWebSubAnswer(done.exchange)
                     : sent == Sent::IndexNow ? ReadIndexNowAnswer(done.exchange)
                                              : ClassifyReply(done.exchange);
    answer.httpStatus = done.exchange.httpStatus;
    answer.durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    answer.retryAfter = done.exchange.retryAfter;
    return answer;
}

PingAnswer NotSent(const std::string& why) { return PingAnswer{PingVerdict{PingOutcome::Skipped, why}, 0, 0, {}}; }

// The pings of one IndexNow request: blogs of one host with one key and key
// location, to one engine, in counter order. The first sends for them all.
struct IndexNowGroup {
    std::string host, key, location;
    std::vector<std::size_t> pings;
    std::size_t urls = 0;  // the addresses its blogs bring, before duplicates go
};

std::vector<IndexNowGroup> GroupIndexNowPings(const PingPlan& plan) {
    std::vector<IndexNowGroup> groups;
    std::map<std::tuple<std::size_t, std::string, std::string, std::string>, std::size_t> open;
    for (std::size_t i = 0; i < plan.pings.size(); ++i) {
        const PlannedPing& p = plan.pings[i];
        if (p.heldBack || plan.engines[p.engine].kind != EngineKind::IndexNow) continue;
        const BlogData& data = plan.blogData[p.blog];
        if (data.indexNowKey.empty()) continue;
        const std::string host = IndexNowHost(plan.blogs[p.blog].url);
        const std::size_t urls = plan.indexNowUrls[p.blog].size();
        auto key = std::make_tuple(p.engine, host, data.indexNowKey, data.keyLocation);
        auto it = open.find(key);
        if (it == open.end() || groups[it->second].urls + urls > kIndexNowMaxUrls) {
            groups.push_back({host, data.indexNowKey, data.keyLocation, {}, 0});
            it = open.insert_or_assign(key, groups.size() - 1).first;
        }
        groups[it->second].pings.push_back(i);
        groups[it->second].urls += urls;
    }
    return groups;
}

// The addresses of a group's request: its blogs' in order, each once.
std::vector<std::string> GroupUrls(const PingPlan& plan, const IndexNowGroup& group) {
    std::vector<std::string> urls;
    std::set<std::string> listed;
    for (std::size_t member : group.pings)
        for (const std::string& url : plan.indexNowUrls[plan.pings[member].blog])
            if (listed.insert(url).second) urls.push_back(url);
    return urls;
}

// Fetches a key file once per run for each (host, key, location): "" when it
// holds the key, else what was wrong. The run fetches them all before its
// first request (Prefetch): a fetch among pings in flight would hold up
// every lane while it lasts.
class KeyFiles {
public:
    void Prefetch(const PingPlan& plan, const std::vector<IndexNowGroup>& groups, const std::atomic<bool>* cancel) {
        for (const IndexNowGroup& group : groups) {
            if (cancel != nullptr && cancel->load()) return;
            Problem(plan.blogs[plan.pings[group.pings.front()].blog].url, group);
        }
    }

    std::string Problem(const std::string& blogUrl, const IndexNowGroup& group) {
        const std::string cacheKey = CacheKey(group);
        if (const auto it = m_checked.find(cacheKey); it != m_checked.end()) return it->second;
        return m_checked.emplace(cacheKey, Check(KeyFileUrl(blogUrl, group.key, group.location), group.key))
            .first->second;
    }

private:
    static std::string CacheKey(const IndexNowGroup& group) {
        return group.host + '\n' + group.key + '\n' + group.location;
    }
    static std::string Check(const std::string& url, const std::string& key) {
        std::string problem;
        if (url.empty()) {
            problem = "the blog's URL names no host";
        } else {
            const PageResult page = DownloadPage(PageRequest(url));
            std::string body;
            if (page.lines)
                for (const std::string& line : *page.lines) body += line + "\n";
            problem = KeyFileProblem(page.lines ? page.status : 0, body, key, page.error);
        }
        if (!problem.empty()) problem = "not sent: the key file " + url + " is not usable: " + problem;
        return problem;
    }

    std::map<std::string, std::string> m_checked;
};

// What a planned ping sends, or why it sends nothing.
struct Outgoing {
    enum class What { Send, NotSent, GroupRefused } what = What::Send;
    PingRequest request;
    Sent sent = Sent::Ping;
    std::string text;  // why not sent, or why its group's key file was refused
};

// Turns planned pings into requests: the engine's kind, the blog's feed and
// key, the IndexNow groups, and extended engines that faulted on extendedPing.
class Requests {
public:
    Requests(const Requests&) = delete;
    Requests& operator=(const Requests&) = delete;
    explicit Requests(const PingPlan& plan)
        : m_plan(plan),
          m_groups(GroupIndexNowPings(plan)),
          m_groupOf(plan.pings.size(), nullptr),
          m_inGroup(plan.pings.size(), false),
          m_plainOnly(plan.engines.size(), false) {
        for (const IndexNowGroup& group : m_groups) {
            m_groupOf[group.pings.front()] = &group;
            for (std::size_t i : group.pings) m_inGroup[i] = true;
        }
    }

    const std::vector<IndexNowGroup>& Groups() const { return m_groups; }
    // The group whose request ping i sends; none when it sends none.
    const IndexNowGroup* GroupOf(std::size_t i) const { return m_groupOf[i]; }
    // An extended engine that faulted: the plain ping from now on.
    void PlainOnly(std::size_t engine) { m_plainOnly[engine] = true; }

    // keyFiles: none in a dry run, which fetches no key file.
    Outgoing Make(std::size_t i, KeyFiles* keyFiles) const {
        const PlannedPing& p = m_plan.pings[i];
        const PlannedEngine& engine = m_plan.engines[p.engine];
        const BlogEntry& blog = m_plan.blogs[p.blog];
        const BlogData& data = m_plan.blogData[p.blog];
        Outgoing out;
        out.request = PlainPing(m_plan, p);
        auto notSent = [&out](std::string why) {
            out.what = Outgoing::What::NotSent;
            out.text = std::move(why);
            return out;
        };
        switch (engine.kind) {
            case EngineKind::Extended:
                // A blog without a feed, or an engine that faulted on it, gets the plain ping.
                if (!data.feed.empty() && !m_plainOnly[p.engine]) {
                    out.request.body = BuildExtendedPingRequest(blog.title, blog.url, blog.url, data.feed);
                    out.sent = Sent::ExtendedPing;
                }
                break;
            case EngineKind::WebSub:
                if (data.feed.empty()) return notSent("not sent: no feed");
                out.request = {engine.url, WebSubBody(data.feed), kWebSubContentType};
                out.sent = Sent::WebSub;
                break;
            case EngineKind::IndexNow: {
                if (data.indexNowKey.empty() || !m_inGroup[i]) return notSent(kNoIndexNowKeyText);
                const IndexNowGroup* group = m_groupOf[i];
                // Its request went with an earlier ping that was not sent.
                if (group == nullptr) return notSent("not sent: the request for its host was not sent");
                if (keyFiles != nullptr) {
                    if (std::string problem = keyFiles->Problem(blog.url, *group); !problem.empty()) {
                        out.what = Outgoing::What::GroupRefused;
                        out.text = std::move(problem);
                        return out;
                    }
                }
                out.request = {engine.url,
                               IndexNowBody(group->host, group->key,
                                            SubmittedKeyLocation(group->host, group->key, group->location),
                                            GroupUrls(m_plan, *group)),
                               kIndexNowContentType};
                out.sent = Sent::IndexNow;
                break;
            }
            default: break;
        }
        return out;
    }

private:
    const PingPlan& m_plan;
    std::vector<IndexNowGroup> m_groups;
    std::vector<const IndexNowGroup*> m_groupOf;
    std::vector<bool> m_inGroup;
    std::vector<bool> m_plainOnly;
};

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

std::string NewsCountText(int withNews, int checked) {
    const bool one = checked == 1;
    return std::to_string(withNews) + " of " + std::to_string(checked) + (one ? " blog" : " blogs") +
           (one || withNews == 1 ? " has news" : " have news");
}

std::string UnknownEngineText(const EngineLine& engine) {
    return "unknown engine kind \"" + engine.kindWord + "\" in " + kPingSitesFile + ": " + engine.line +
           " (not pinged)";
}

namespace {

// The blogs of a run that pings only news, with what each is due: the
// checks are made here, and their state stored unless it is a dry run.
struct NewsOfRun {
    std::vector<BlogEntry> blogs;            // those with news due to some engine
    std::vector<NewsCheck> checks;           // theirs, parallel to blogs
    std::optional<LastAcceptance> accepted;  // from the history
};

// History times are whole seconds. News found in the second of an earlier
// acceptance is noted a second later, so that acceptance does not pass for
// one of this news: at worst an engine hears of it twice, never not at all.
void KeepNewsAfterAcceptances(NewsCheck& check, const std::string& blogUrl, const std::vector<EngineLine>& engines,
                              const LastAcceptance& accepted) {
    auto news = ParseUtcTime(check.state.lastNews);
    if (!news) return;
    const auto noted = *news;
    for (const EngineLine& engine : engines)
        if (const auto last = accepted.Of(blogUrl, WithoutUserInfo(engine.url)); last && *last >= *news)
            news = *last + std::chrono::seconds(1);
    if (*news != noted) check.state.lastNews = FormatUtcTime(*news);
}

NewsOfRun CheckNewsOfRun(const PingRunParams& params, const std::vector<BlogEntry>& blogs, const BlogDataMap& data,
                         const std::vector<EngineLine>& engines, IPingProgress& progress, PingRunSummary& summary) {
    NewsOfRun news;
    NewsStateLoad stored = LoadNewsState(params.programDir, !params.dryRun);
    summary.newsStateProblem = stored.notice;
    summary.blogsChecked = static_cast<int>(blogs.size());
    std::vector<BlogData> checkData;
    checkData.reserve(blogs.size());
    for (const BlogEntry& blog : blogs) {
        const auto it = data.find(blog.url);
        checkData.push_back(it == data.end() ? BlogData{} : it->second);
    }
    if (!blogs.empty()) progress.ShowStatus("Checking " + std::to_string(blogs.size()) + " blogs for news");
    std::vector<std::optional<NewsCheck>> checks =
        CheckBlogsForNews(blogs, checkData, stored.blogs, params.cancel, [&](std::size_t done) {
            progress.ShowStatus("Checked " + std::to_string(done) + " of " + std::to_string(blogs.size()) +
                                " blogs for news");
        });

    news.accepted.emplace(LoadHistory(params.programDir));
    NewsStateMap changed;
    for (std::size_t b = 0; b < blogs.size(); ++b) {
        if (!checks[b] || checks[b]->failed) continue;
        if (checks[b]->hasNews) KeepNewsAfterAcceptances(*checks[b], blogs[b].url, engines, *news.accepted);
        const auto it = stored.blogs.find(blogs[b].url);
        if (it == stored.blogs.end() || !(it->second == checks[b]->state)) changed[blogs[b].url] = checks[b]->state;
    }
    if (!params.dryRun && !changed.empty()) {
        std::string why, notice;
        if (!CommitNewsStates(params.programDir, changed, &why, &notice) && summary.newsStateProblem.empty())
            summary.newsStateProblem = std::string(kNewsStateFile) + " could not be written: " + why;
        if (!notice.empty() && summary.newsStateProblem.empty()) summary.newsStateProblem = notice;
    }

    for (std::size_t b = 0; b < blogs.size(); ++b) {
        if (!checks[b]) continue;  // cancelled before its check
        NewsCheck& check = *checks[b];
        if (check.failed) {
            summary.newsProblems.push_back({blogs[b].url, check.reason});
            progress.NewsCheckFailed(blogs[b].url, check.reason);
            continue;
        }
        const bool due = check.hasNews || std::any_of(engines.begin(), engines.end(), [&](const EngineLine& e) {
                             return e.kind != EngineKind::Unknown && !IsSkippedEngine(e.url) &&
                                    NewsDue(check, news.accepted->Of(blogs[b].url, WithoutUserInfo(e.url)));
                         });
        if (!due) continue;
        ++summary.blogsWithNews;
        news.blogs.push_back(blogs[b]);
        news.checks.push_back(std::move(check));
    }
    return news;
}

// A dry run's requests: what the run would send, in its order; nothing is
// sent and nothing written.
void PlanRequests(const PingPlan& plan, PingRunSummary& summary) {
    const Requests requests(plan);
    for (std::size_t i = 0; i < plan.pings.size(); ++i) {
        const PlannedPing& p = plan.pings[i];
        if (p.heldBack) {
            ++summary.heldBack;
            continue;
        }
        const Outgoing out = requests.Make(i, nullptr);
        if (out.what != Outgoing::What::Send) continue;
        PlannedRequest planned;
        planned.kind = plan.engines[p.engine].kind;
        planned.extended = out.sent == Sent::ExtendedPing;
        planned.engineUrl = plan.engines[p.engine].shownUrl;
        if (const IndexNowGroup* group = requests.GroupOf(i); out.sent == Sent::IndexNow && group != nullptr) {
            for (std::size_t member : group->pings) planned.blogUrls.push_back(plan.blogs[plan.pings[member].blog].url);
            planned.urls = GroupUrls(plan, *group).size();
        } else {
            planned.blogUrls.push_back(plan.blogs[p.blog].url);
        }
        summary.planned.push_back(std::move(planned));
    }
}

}  // namespace

PingRunSummary PingBlogs(const PingRunParams& params, IPingProgress& progress) {
    const auto started = Clock::now();
    PingRunSummary summary;
    summary.changedOnly = params.changedOnly;
    auto cancelled = [&] { return params.cancel != nullptr && params.cancel->load(); };

    const std::vector<EngineLine> engines = LoadEngines(params.programDir);
    for (const EngineLine& engine : engines)
        if (engine.kind == EngineKind::Unknown) summary.unknownEngines.push_back(engine);
    // After a run the program directory holds a blog list, if only an empty one.
    if (!params.dryRun) EnsureBlogList(params.programDir);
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
    // Only news checks and engines of the other kinds need what blogs.json holds.
    BlogDataMap data;
    if (params.changedOnly || std::any_of(engines.begin(), engines.end(), [](const EngineLine& e) {
            return e.kind != EngineKind::XmlRpc && e.kind != EngineKind::Unknown;
        }))
        data = LoadBlogData(params.programDir).blogs;

    PingPlan plan;
    if (params.changedOnly) {
        NewsOfRun news = CheckNewsOfRun(params, toPing, data, engines, progress, summary);
        if (cancelled()) {
            summary.cancelled = true;
            totals.ended = true;
            progress.TotalsChanged(totals);
            summary.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
            return summary;
        }
        const std::vector<NewsCheck>& checks = news.checks;
        const LastAcceptance& accepted = *news.accepted;
        const std::vector<BlogEntry>& newsBlogs = news.blogs;
        plan = PlanPingRun(news.blogs, engines, params.tooSoon, [&](std::size_t b, const EngineLine& engine) {
            return NewsDue(checks[b], accepted.Of(newsBlogs[b].url, WithoutUserInfo(engine.url)));
        });
        for (std::size_t b = 0; b < plan.blogs.size(); ++b)
            plan.indexNowUrls[b] = IndexNowUrlsOfNews(plan.blogs[b].url, checks[b]);
    } else {
        plan = PlanPingRun(std::move(toPing), engines, params.tooSoon);
    }
    for (std::size_t b = 0; b < plan.blogs.size(); ++b)
        if (const auto it = data.find(plan.blogs[b].url); it != data.end()) plan.blogData[b] = it->second;

    if (params.dryRun) {
        PlanRequests(plan, summary);
        totals.blogs = static_cast<int>(plan.blogs.size());
        totals.ended = true;
        progress.TotalsChanged(totals);
        summary.wallMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
        return summary;
    }

    Requests requests(plan);
    std::vector<bool> ended(plan.pings.size(), false);
    std::vector<Sent> sent(plan.pings.size(), Sent::Ping);
    KeyFiles keyFiles;
    keyFiles.Prefetch(plan, requests.Groups(), params.cancel);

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
        ended[i] = true;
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
            if (ended[i]) continue;  // its IndexNow request answered for it
            if (p.heldBack) {
                finish(i, NotSent(p.heldBackReason));
                continue;
            }
            if (const std::string* silent = lanes.Silent(i)) {
                finish(i, NotSent(*silent));
                continue;
            }
            Outgoing out = requests.Make(i, &keyFiles);
            if (out.what == Outgoing::What::NotSent) {
                finish(i, NotSent(out.text));
                continue;
            }
            if (out.what == Outgoing::What::GroupRefused) {
                for (std::size_t member : requests.GroupOf(i)->pings)
                    finish(member, PingAnswer{PingVerdict{PingOutcome::Refused, out.text}, 0, 0, {}});
                continue;
            }
            sent[i] = out.sent;
            lanes.Sending(i);
            latest = i;
            startedAt[i] = Clock::now();
            progress.PingStarted(plan.blogs[p.blog].url, plan.engines[p.engine].host);
            transfers.Start(static_cast<int>(i), out.request, &statusSinks[i]);
        }
        if (lanes.InFlight() == 0) break;

        for (PingResult& done : transfers.Wait(kWaitSliceMs)) {
            const auto i = static_cast<std::size_t>(done.id);
            const PlannedPing& p = plan.pings[i];
            PingAnswer answer = ReadAnswer(done, sent[i], Clock::now() - startedAt[i]);
            if (sent[i] == Sent::ExtendedPing && answer.verdict.outcome == PingOutcome::Fault) {
                // Once: the plain ping of the same blog, on the same lane, and
                // the plain ping at once for the rest of the run.
                requests.PlainOnly(p.engine);
                sent[i] = Sent::Ping;
                transfers.Start(static_cast<int>(i), PlainPing(plan, p), &statusSinks[i]);
                continue;
            }
            lanes.Ended(i, done);
            if (sent[i] == Sent::IndexNow && requests.GroupOf(i) != nullptr) {
                for (std::size_t member : requests.GroupOf(i)->pings)
                    if (member != i) finish(member, answer);
            }
            finish(i, std::move(answer));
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
