// The too-soon guard: a blog that an engine accepted (or throttled) a few
// minutes ago is not pinged to it again, because engines ignore or ban pingers that repeat themselves.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/ping/History.h"

namespace pingtide {

struct PingRunParams;

// A ping the guard holds back, and the text its page and history get.
struct TooSoonPing {
    std::string blogUrl;
    std::string engineUrl;
    std::string reason;  // "not sent: accepted 3 minutes ago; engines ignore or ban repeated pings"
};

// "not sent: accepted N minutes ago; engines ignore or ban repeated pings".
std::string TooSoonText(std::chrono::seconds ago);

// "not sent: throttled N minutes ago; engines ignore or ban repeated pings",
// or "...; the engine asked to wait until TIME" when until (UTC) is given.
std::string ThrottledText(std::chrono::seconds ago, const std::string& until);

// The time an engine's Retry-After value names: whole seconds from now, or
// an HTTP date. None when it is neither or not after now; at most
// kMaxRetryAfterHold after now.
std::optional<HistoryClock::time_point> RetryAfterTime(const std::string& value, HistoryClock::time_point now);

// Why blogUrl is not to be pinged to engineUrl now, or none when it may be:
// its last accepted ping there was less than intervalMinutes ago (0: never).
std::optional<std::string> TooSoonReason(const std::vector<HistoryRecord>& history, const std::string& blogUrl,
                                         const std::string& engineUrl, HistoryClock::time_point now,
                                         int intervalMinutes);

// Every ping of the run that params describe (its blogs and engines, read
// from the lists now) that the guard would hold back: its engine accepted it,
// or throttled it (HTTP 429), less than intervalMinutes ago, or asked with
// Retry-After to wait until after now (for at most kMaxRetryAfterHold).
std::vector<TooSoonPing> FindTooSoonPings(const PingRunParams& params, int intervalMinutes,
                                          HistoryClock::time_point now = HistoryClock::now());

// "N pings were accepted less than M minutes ago. Ping them again anyway?"
std::string TooSoonQuestion(size_t pings, int intervalMinutes);

}  // namespace pingtide
