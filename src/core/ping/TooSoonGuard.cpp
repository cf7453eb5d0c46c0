/*
 * Decides from the ping history which blog and engine pairs must wait, and words the reason. One
 * path checks a single pair against records the caller already has. The other loads recent
 * history, keeps the longest hold for each pair, and then matches the holds against the blogs and
 * engines of a planned run. Retry-After values are turned into times with an upper limit, and the
 * same limit is applied again when a stored time is read from history.
 */
#include "core/ping/TooSoonGuard.h"

#include <curl/curl.h>

#include <algorithm>
#include <unordered_map>

#include "core/ping/PingRun.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/app/Text.h"
#include "core/ping/HostPart.h"

namespace pingtide {

namespace {

// "less than a minute ago", "1 minute ago", "12 minutes ago".
std::string AgoText(std::chrono::seconds ago) {
    // The cast drops the fraction: 59 seconds give 0 minutes and 119 seconds give 1.
    const long long minutes = std::chrono::duration_cast<std::chrono::minutes>(ago).count();
    if (minutes < 1) return "less than a minute ago";
    return std::to_string(minutes) + (minutes == 1 ? " minute ago" : " minutes ago");
}

}  // namespace

std::string TooSoonText(std::chrono::seconds ago) {
    return "not sent: accepted " + AgoText(ago) + "; engines ignore or ban repeated pings";
}

std::string ThrottledText(std::chrono::seconds ago, const std::string& until) {
    const std::string text = "not sent: throttled " + AgoText(ago);
    if (!until.empty()) return text + "; the engine asked to wait until " + until;
    return text + "; engines ignore or ban repeated pings";
}

// "120" gives now plus two minutes, while "0" gives none because the time would not be after now.
// Text that is not all digits is tried as a date.
std::optional<HistoryClock::time_point> RetryAfterTime(const std::string& value, HistoryClock::time_point now) {
    const std::string text = TrimSpace(value);
    if (text.empty()) return std::nullopt;
    std::optional<HistoryClock::time_point> until;
    if (std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // More digits than a day has seconds need not be read.
        const long long seconds = text.size() > 9 ? 1000000000LL : std::stoll(text);
        // The limit is applied to the seconds before they are added to now, so a huge value cannot
        // overflow the clock.
        until = now + std::chrono::seconds(std::min<long long>(
                          seconds, std::chrono::duration_cast<std::chrono::seconds>(kMaxRetryAfterHold).count()));
    } else {
        const time_t date = ::curl_getdate(text.c_str(), nullptr);
        if (date == -1) return std::nullopt;
        // Compared as seconds first: a date centuries off does not fit the clock.
        const time_t from = HistoryClock::to_time_t(now);
        const time_t most =
            from + static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(kMaxRetryAfterHold).count());
        if (date <= from) return std::nullopt;
        // Only a date between now and the limit is converted to the clock's type; a later one
        // becomes the limit itself.
        until = date >= most ? now + kMaxRetryAfterHold : HistoryClock::from_time_t(date);
    }
    if (*until <= now) return std::nullopt;
    return std::min(*until, now + kMaxRetryAfterHold);
}

namespace {

std::optional<std::string> ReasonSince(std::optional<HistoryClock::time_point> last, HistoryClock::time_point now,
                                       int intervalMinutes) {
    if (intervalMinutes <= 0 || !last) return std::nullopt;
    // With an interval of 10 minutes, 599 seconds still hold the ping back and 600 do not.
    const auto ago = std::chrono::duration_cast<std::chrono::seconds>(now - *last);
    // A record from the future (the clock was set back) holds nothing back.
    if (ago.count() < 0 || ago >= std::chrono::minutes(intervalMinutes)) return std::nullopt;
    return TooSoonText(ago);
}

// The newline keeps the end of the engine URL apart from the start of the blog key. The engine URL
// is used as passed, so callers must strip its user info in the same way when storing and when
// looking up.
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

// An interval of zero or less turns the guard off entirely, including waits an engine asked for.
// The result follows the list order, blog by blog and engine by engine within each blog.
std::vector<TooSoonPing> FindTooSoonPings(const PingRunParams& params, int intervalMinutes,
                                          HistoryClock::time_point now) {
    std::vector<TooSoonPing> held;
    if (intervalMinutes <= 0) return held;
    const auto interval = std::chrono::minutes(intervalMinutes);
    // Per engine and blog, the hold that lasts longest, from the part of the
    // history that can still hold anything back.
    struct Hold {
        HistoryClock::time_point until;
        std::string reason;
    };
    std::unordered_map<std::string, Hold> holds;
    for (const HistoryRecord& record : LoadRecentHistory(params.programDir, now - interval, now)) {
        const auto when = ParseUtcTime(record.time);
        // A record from the future (the clock was set back) holds nothing back.
        if (!when || *when > now) continue;
        const auto ago = std::chrono::duration_cast<std::chrono::seconds>(now - *when);
        Hold hold;
        if (record.outcome == HistoryOutcomeWord(PingOutcome::Accepted)) {
            hold = {*when + interval, TooSoonText(ago)};
        } else if (record.outcome == HistoryOutcomeWord(PingOutcome::Throttled)) {
            const auto asked = record.until.empty() ? std::nullopt : ParseUtcTime(record.until);
            if (asked) {
                // The limit counts from the time of the record, not from now, so repeated checks
                // do not push the end of the hold further away. The reason names the limited time.
                const auto until = std::min(*asked, *when + kMaxRetryAfterHold);
                hold = {until, ThrottledText(ago, FormatUtcTime(until))};
            } else {
                hold = {*when + interval, ThrottledText(ago, "")};
            }
        } else {
            continue;
        }
        // Also drops a throttled record whose requested time has passed, even when the record is
        // younger than the interval.
        if (hold.until <= now) continue;
        // Passes a copy of hold, so it is still intact for the next line. If a pair was accepted 3
        // minutes ago with a 10 minute interval, and was also throttled with 30 minutes left, the
        // 30 minute hold replaces the 7 minute one, together with its reason.
        auto [it, added] = holds.emplace(PairKey(record.blogUrl, WithoutUserInfo(record.engineUrl)), hold);
        if (!added && hold.until > it->second.until) it->second = std::move(hold);
    }
    // With nothing held back, the blog and engine lists need not be read.
    if (holds.empty()) return held;
    std::vector<BlogEntry> blogs = LoadBlogs(params.programDir);
    if (params.selectedOnly) blogs = SelectBlogs(blogs, params.selectedUrls);
    KeepDistinctBlogs(blogs);
    std::vector<std::string> engines;
    for (const EngineLine& line : LoadEngines(params.programDir))
        if (line.kind != EngineKind::Unknown) engines.push_back(line.url);
    for (const BlogEntry& blog : blogs) {
        for (const std::string& engine : engines) {
            if (IsSkippedEngine(engine)) continue;
            const auto it = holds.find(PairKey(blog.url, WithoutUserInfo(engine)));
            // Reports the engine URL as the list has it, not the stripped form used in the key.
            if (it != holds.end()) held.push_back({blog.url, engine, it->second.reason});
        }
    }
    return held;
}

// The two numbers choose their wording separately: 1 and 10 give "1 ping was accepted less than 10
// minutes ago. Ping it again anyway?"
std::string TooSoonQuestion(size_t pings, int intervalMinutes) {
    return std::to_string(pings) + (pings == 1 ? " ping was" : " pings were") + " accepted less than " +
           std::to_string(intervalMinutes) + (intervalMinutes == 1 ? " minute" : " minutes") +
           (pings == 1 ? " ago. Ping it again anyway?" : " ago. Ping them again anyway?");
}

}  // namespace pingtide
