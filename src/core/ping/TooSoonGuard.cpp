#include "core/ping/TooSoonGuard.h"

#include <unordered_map>

#include "core/ping/PingRun.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"

namespace pingtide {

std::string TooSoonText(std::chrono::seconds ago) {
    const long long minutes = std::chrono::duration_cast<std::chrono::minutes>(ago).count();
    std::string when;
    if (minutes < 1) {
        when = "less than a minute ago";
    } else {
        when = std::to_string(minutes) + (minutes == 1 ? " minute ago" : " minutes ago");
    }
    return "not sent: accepted " + when + "; engines ignore or ban repeated pings";
}

namespace {

std::optional<std::string> ReasonSince(std::optional<HistoryClock::time_point> last, HistoryClock::time_point now,
                                       int intervalMinutes) {
    if (intervalMinutes <= 0 || !last) return std::nullopt;
    const auto ago = std::chrono::duration_cast<std::chrono::seconds>(now - *last);
    // A record from the future (the clock was set back) holds nothing back.
    if (ago.count() < 0 || ago >= std::chrono::minutes(intervalMinutes)) return std::nullopt;
    return TooSoonText(ago);
}

std::string PairKey(const std::string& blogUrl, const std::string& engineUrl) {
    return engineUrl + '\n' + BlogUrlKey(blogUrl);
}

}  // namespace

std::optional<std::string> TooSoonReason(const std::vector<HistoryRecord>& history, const std::string& blogUrl,
                                         const std::string& engineUrl, HistoryClock::time_point now,
                                         int intervalMinutes) {
    if (intervalMinutes <= 0) return std::nullopt;
    return ReasonSince(LastAccepted(history, blogUrl, engineUrl), now, intervalMinutes);
}

std::vector<TooSoonPing> FindTooSoonPings(const PingRunParams& params, int intervalMinutes,
                                          HistoryClock::time_point now) {
    std::vector<TooSoonPing> held;
    if (intervalMinutes <= 0) return held;
    // The last accepted ping per engine and blog, in one pass over the history.
    std::unordered_map<std::string, HistoryClock::time_point> lastAccepted;
    for (const HistoryRecord& record : LoadHistory(params.programDir)) {
        if (record.outcome != HistoryOutcomeWord(PingOutcome::Accepted)) continue;
        const auto when = ParseUtcTime(record.time);
        if (!when) continue;
        auto [it, added] = lastAccepted.emplace(PairKey(record.blogUrl, record.engineUrl), *when);
        if (!added && *when > it->second) it->second = *when;
    }
    if (lastAccepted.empty()) return held;
    std::vector<std::string> urls, titles;
    LoadBlogs(params.programDir, urls, titles, params.bSelectedOnly ? &params.selectedUrls : nullptr);
    KeepDistinctBlogs(urls, titles);
    const std::vector<std::string> engines = LoadPingSites(params.programDir);
    for (const std::string& blog : urls) {
        for (const std::string& engine : engines) {
            if (IsSkippedEngine(engine)) continue;
            const auto it = lastAccepted.find(PairKey(blog, engine));
            if (it == lastAccepted.end()) continue;
            if (auto reason = ReasonSince(it->second, now, intervalMinutes)) held.push_back({blog, engine, *reason});
        }
    }
    return held;
}

std::string TooSoonQuestion(size_t pings, int intervalMinutes) {
    return std::to_string(pings) + (pings == 1 ? " ping was" : " pings were") + " accepted less than " +
           std::to_string(intervalMinutes) + (intervalMinutes == 1 ? " minute" : " minutes") +
           (pings == 1 ? " ago. Ping it again anyway?" : " ago. Ping them again anyway?");
}

}  // namespace pingtide
