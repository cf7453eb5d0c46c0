// pingtide-cli history: what the engines answered, newest first.
#include <chrono>
#include <iostream>

#include "cli/Command.h"
#include "cli/PingOutput.h"
#include "core/net/UrlFilter.h"
#include "core/ping/History.h"

namespace pingtide::cli {
namespace {

// Prints the recorded pings from the history, filtered by blog, engine and age. RunHistory reads
// the options first, so a usage error ends the command before the history is loaded, then walks
// the records backwards and writes those that pass all the filters given. Records go to standard
// output and messages to standard error, so the output can be piped. Finding no match is not a
// failure.
const char* kHistoryUsage =
    "Usage: pingtide-cli history [--blog URL] [--engine URL] [--since DURATION] [--json]\n\n"
    "Prints the recorded pings, newest first, one a line: time (UTC), outcome,\n"
    "engine, blog and the engine's text, a tab between them. The history keeps the\n"
    "newest 10,000 pings; deleting the result pages leaves it alone.\n\n"
    "  --blog URL         only pings of this blog: a URL with or without its scheme,\n"
    "                     a host or host:port (every blog there); letter case and a\n"
    "                     trailing '/' ignored\n"
    "  --engine URL       only pings to this engine, the same way (the host:port that\n"
    "                     'pingtide-cli ping' prints names the engine's server)\n"
    "  --since DURATION   only pings of the last DURATION: a number and s, m, h, d\n"
    "                     or w (seconds, minutes, hours, days, weeks), e.g. 90m or 2d\n"
    "  --json             one JSON object a line, as history.jsonl holds them\n";

// "90m" -> 90 minutes; none when it is not a number and a unit.
std::optional<std::chrono::seconds> ParseDuration(const std::string& text) {
    // The shortest duration is one digit and a unit, so an empty text or a lone "5" is turned down
    // here.
    if (text.size() < 2) return std::nullopt;
    long long n = 0;
    // Stops before the last character, which is the unit. A sign, a space or a decimal point is
    // not a digit and makes the text invalid.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        n = n * 10 + (text[i] - '0');
        // Checked after each digit, so a long row of digits is refused before n can overflow.
        if (n > 100000000) return std::nullopt;
    }
    switch (text.back()) {
        case 's': return std::chrono::seconds(n);
        // Units are turned into seconds: "90m" gives n = 90 and 90 * 60 = 5400 seconds.
        case 'm': return std::chrono::seconds(n * 60);
        case 'h': return std::chrono::seconds(n * 3600);
        case 'd': return std::chrono::seconds(n * 86400);
        case 'w': return std::chrono::seconds(n * 604800);
        default: return std::nullopt;
    }
}

int RunHistory(Context& ctx, const std::vector<std::string>& args) {
    std::optional<UrlFilter> blog, engine;
    std::optional<std::chrono::seconds> since;
    bool json = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // The reference is bound before i moves on to the value, so a still names the option in
        // the messages below.
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--blog" || a == "--engine" || a == "--since") {
            if (i + 1 >= args.size()) return UsageError("history", a + " needs a value");
            const std::string& value = args[++i];
            // An empty --since is let through here because ParseDuration rejects it, with the
            // message that names the units.
            if (value.empty() && a != "--since") return UsageError("history", a + " needs a value");
            // A repeated option replaces the earlier filter; the filters do not add up.
            if (a == "--blog") blog.emplace(value);
            if (a == "--engine") engine.emplace(value);
            if (a == "--since") {
                since = ParseDuration(value);
                if (!since)
                    return UsageError("history", "--since takes a number and s, m, h, d or w, not '" + value + "'");
            }
        } else {
            return UsageError("history", "unexpected argument '" + a + "'");
        }
    }

    std::string problem;
    const std::vector<HistoryRecord> records = LoadHistory(ctx.programDir, &problem);
    if (!problem.empty()) {
        std::cerr << "pingtide-cli: " << problem << "; no history to show\n";
        return kExitFailed;
    }
    const auto now = HistoryClock::now();
    size_t shown = 0;
    // Newest first depends on LoadHistory giving the oldest record first.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const HistoryRecord& r = *it;
        if (blog && !blog->Matches(r.blogUrl)) continue;
        if (engine && !engine->Matches(r.engineUrl)) continue;
        if (since) {
            const auto when = ParseUtcTime(r.time);
            // A record whose time cannot be parsed is left out, but only when --since is given.
            // With 2d, a record exactly 172800 seconds old is still shown, since the test is for
            // strictly older.
            if (!when || now - *when > *since) continue;
        }
        if (json) {
            std::cout << HistoryLine(r) << "\n";
        } else {
            std::cout << r.time << "\t" << r.outcome << "\t" << r.engineUrl << "\t" << r.blogUrl << "\t"
                      << OneLineExcerpt(r.text) << "\n";
        }
        ++shown;
    }
    // With --json there is no message, and an empty output is the answer. The text tells an empty
    // history from filters that matched nothing.
    if (shown == 0 && !json)
        std::cerr << (records.empty() ? "No pings in the history.\n" : "No ping in the history matches.\n");
    return kExitOk;
}

CommandRegistration registration({"history",
                                  "what the engines answered, newest first",
                                  kHistoryUsage,
                                  RunHistory,
                                  {"--blog", "--engine", "--since"},
                                  {"--json"}});

}  // namespace
}  // namespace pingtide::cli
