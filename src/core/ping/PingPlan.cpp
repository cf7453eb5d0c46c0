/*
 * Turns blogs and engine lines into one flat, numbered list of pings. Lines of unknown kind are
 * dropped first, the engines left get one lane per server, and a loop over blogs and engines then
 * makes the pings. Each ping refers to its blog and engine by index, so neither list in the plan
 * may be reordered afterwards. Pings that are held back stay in the list with their reason and
 * keep their number.
 */
#include "core/ping/PingPlan.h"

#include <map>
#include <unordered_map>

#include "core/app/BlogRules.h"
#include "core/net/PingTransfers.h"
#include "core/ping/HostPart.h"

namespace pingtide {
namespace {

// The guard's pings by engine URL and blog key, looked up once per ping.
class HeldBack {
public:
    explicit HeldBack(const std::vector<TooSoonPing>& held) {
        // emplace keeps the first reason when the same engine and blog come twice.
        for (const TooSoonPing& ping : held) m_reasons.emplace(Key(ping.blogUrl, ping.engineUrl), ping.reason);
    }
    // The pointer leads into m_reasons, so it must not outlive this object; null means the ping is
    // not held back.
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

bool IsSkippedEngine(const std::string& engineUrl) {
    // Matches anywhere in the URL, path included, and is case-sensitive.
    return engineUrl.find("lasermemory") != std::string::npos || engineUrl.find("blogrolling") != std::string::npos;
}

PingPlan PlanPingRun(std::vector<BlogEntry> blogs, const std::vector<std::string>& lines,
                     const std::vector<TooSoonPing>& tooSoon) {
    std::vector<EngineLine> engines;
    for (const std::string& line : lines) engines.push_back(ParseEngineLine(line));
    return PlanPingRun(std::move(blogs), engines, tooSoon);
}

PingPlan PlanPingRun(std::vector<BlogEntry> blogs, const std::vector<EngineLine>& lines,
                     const std::vector<TooSoonPing>& tooSoon, const WantedPing& wanted) {
    PingPlan plan;
    plan.blogs = std::move(blogs);
    plan.blogData.resize(plan.blogs.size());
    plan.indexNowUrls.reserve(plan.blogs.size());
    for (const BlogEntry& blog : plan.blogs) plan.indexNowUrls.push_back({blog.url});
    // Filtered before any index is given out: plan.engines is filled from this list in the same
    // order, so one index fits both.
    std::vector<EngineLine> engines;
    for (const EngineLine& line : lines)
        if (line.kind != EngineKind::Unknown) engines.push_back(line);

    // Engines on one server share its lane.
    std::map<std::string, std::size_t> laneByServer;
    plan.engines.reserve(engines.size());
    for (const EngineLine& line : engines) {
        const std::string& url = line.url;
        PlannedEngine engine;
        engine.url = url;
        engine.kind = line.kind;
        // An engine URL's user name and password go with its requests only.
        engine.shownUrl = WithoutUserInfo(url);
        engine.host = HostPart(url);
        // size() is read before the insertion, so a new server gets the next free number and a
        // known one keeps its own: servers A, B, A give lanes 0, 1, 0.
        engine.lane = laneByServer.emplace(EngineServer(url), laneByServer.size()).first->second;
        plan.engines.push_back(std::move(engine));
    }
    plan.lanes = laneByServer.size();

    const HeldBack heldBack(tooSoon);
    plan.pingsOfBlog.assign(plan.blogs.size(), 0);
    int counter = 1;
    for (std::size_t b = 0; b < plan.blogs.size(); ++b) {
        for (std::size_t e = 0; e < engines.size(); ++e) {
            // Such an engine keeps its entry and lane in the plan but takes no counter. With two
            // blogs and three engines, the second passed over, the first blog gets counters 1 and
            // 2, the second 3 and 4.
            if (IsSkippedEngine(engines[e].url)) continue;
            if (wanted && !wanted(b, engines[e])) continue;
            PlannedPing ping;
            ping.blog = b;
            ping.engine = e;
            ping.counter = counter++;
            if (const std::string* reason = heldBack.Reason(plan.blogs[b].url, engines[e].url)) {
                ping.heldBack = true;
                ping.heldBackReason = *reason;
            }
            plan.pings.push_back(std::move(ping));
            ++plan.pingsOfBlog[b];
        }
    }
    return plan;
}

}  // namespace pingtide
