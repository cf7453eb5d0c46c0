/*
 * Turns the results of a ping run into lines for a terminal or a script and decides the exit
 * status. Each kind of report has a text form and a JSON form built from the same record or
 * counts; the functions return strings without a line end and print nothing. The JSON forms all go
 * through Dump. PingExitCode works from the same RunCounts as the summaries, and its result has to
 * be known before SummaryJsonLine, which writes it into the line.
 */
#include "cli/PingOutput.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/Command.h"
#include "core/app/ListText.h"
#include "core/app/Text.h"
#include "core/ping/History.h"

namespace pingtide::cli {

namespace {
// Indent -1 keeps the object on one line. Bytes that are not valid UTF-8 become U+FFFD; with the
// library's default handler they would throw.
std::string Dump(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

// The match is exact and case-sensitive: "Any" gives nullopt.
std::optional<FailOn> ParseFailOn(const std::string& word) {
    if (word == "any") return FailOn::Any;
    if (word == "all") return FailOn::All;
    if (word == "none") return FailOn::None;
    return std::nullopt;
}

std::string OneLineExcerpt(const std::string& text, size_t max) {
    // A control character could move the terminal's cursor or end the line.
    return CollapseSpaces(ControlsToSpaces(text), max);
}

std::string PingTextLine(const PingRecord& r) {
    std::string line = "[" + std::to_string(r.counter) + "] " + r.engineHost + "  " + r.blogUrl + "  " +
                       OutcomeWord(r.verdict.outcome);
    // An empty verdict text leaves out the colon as well, so the line ends with the outcome word.
    if (!r.verdict.text.empty()) line += ": " + OneLineExcerpt(r.verdict.text);
    return line;
}

// Unlike the text line, this keeps the verdict's text whole, and "page" is always there, "" when
// no page was written.
std::string PingJsonLine(const PingRecord& r) {
    return Dump({
        {"type", "ping"},
        {"counter", r.counter},
        {"blog", r.blogUrl},
        {"title", r.blogTitle},
        {"engine", r.engineUrl},
        {"kind", KindName(r.engineKind)},
        {"outcome", HistoryOutcomeWord(r.verdict.outcome)},
        {"text", r.verdict.text},
        {"status", r.httpStatus},
        {"ms", r.durationMs},
        {"page", r.pageWritten ? r.pagePath : std::string()},
    });
}

std::string SummaryTextLine(const RunCounts& c) {
    std::string line = c.changedOnly ? NewsCountText(c.blogsWithNews, c.blogsChecked) + "; " : std::string();
    if (c.dryRun) {
        line += std::to_string(c.planned) + (c.planned == 1 ? " request" : " requests") + " planned, " +
                std::to_string(c.heldBack) + " held back";
    } else {
        line += std::to_string(c.pings) + (c.pings == 1 ? " ping" : " pings") + ": " + std::to_string(c.accepted) +
                " accepted, " + std::to_string(c.NotAccepted()) + " refused or failed";
        line += ", " + std::to_string(c.skipped) + " skipped";
    }
    if (c.cancelled) line += " (cancelled)";
    char seconds[32];
    // Even the largest wallMs needs 16 digits and 7 other characters, so 32 bytes are enough.
    std::snprintf(seconds, sizeof seconds, "; %.2f s", static_cast<double>(c.wallMs) / 1000.0);
    return line + seconds;
}

std::string SummaryJsonLine(const RunCounts& c, int exitCode) {
    nlohmann::ordered_json object = {{"type", "summary"}};
    if (c.changedOnly) {
        object["news"] = c.blogsWithNews;
        object["blogs"] = c.blogsChecked;
        object["news_failed"] = c.newsFailed;
    }
    if (c.dryRun) {
        object["dry_run"] = true;
        object["planned"] = c.planned;
        object["held_back"] = c.heldBack;
    } else {
        object["pings"] = c.pings;
        object["accepted"] = c.accepted;
        object["not_accepted"] = c.NotAccepted();
        object["skipped"] = c.skipped;
    }
    // These last three keys are written in a dry run too.
    object["cancelled"] = c.cancelled;
    object["ms"] = c.wallMs;
    object["exit"] = exitCode;
    return Dump(object);
}

std::string NewsProblemTextLine(const std::string& blogUrl, const std::string& reason) {
    return "[news] " + blogUrl + "  failed: " + OneLineExcerpt(reason);
}

std::string NewsProblemJsonLine(const std::string& blogUrl, const std::string& reason) {
    return Dump({{"type", "news"}, {"blog", blogUrl}, {"outcome", "failed"}, {"text", reason}});
}

namespace {

// What goes out: the method of an XML-RPC ping, else the engine's kind.
std::string RequestName(const PlannedRequest& r) {
    // The request's own flag decides, not the engine's kind: an Extended engine with extended
    // false is named "ping".
    if (r.kind == EngineKind::XmlRpc || r.kind == EngineKind::Extended) return r.extended ? "extendedPing" : "ping";
    return KindName(r.kind);
}

}  // namespace

std::string PlannedTextLine(const PlannedRequest& r) {
    std::string line = "[planned] " + RequestName(r) + "  " + r.engineUrl + "  " +
                       (r.blogUrls.empty() ? std::string() : r.blogUrls.front());
    // The first blog stands for all: with 3 blogs the line adds " (and 2 more blogs)".
    if (r.blogUrls.size() > 1) {
        const std::size_t more = r.blogUrls.size() - 1;
        line += " (and " + std::to_string(more) + (more == 1 ? " more blog)" : " more blogs)");
    }
    if (r.kind == EngineKind::IndexNow) line += "  " + std::to_string(r.urls) + (r.urls == 1 ? " URL" : " URLs");
    // Nothing from the lists may break the line.
    return ControlsToSpaces(line);
}

std::string PlannedJsonLine(const PlannedRequest& r) {
    nlohmann::ordered_json object = {
        {"type", "planned"},
        {"kind", KindName(r.kind)},
        {"request", RequestName(r)},
        {"engine", r.engineUrl},
        {"blog", r.blogUrls.empty() ? std::string() : r.blogUrls.front()},
    };
    // "blog" still holds the first of "blogs", so a reader can use that key for every kind.
    if (r.kind == EngineKind::IndexNow) {
        object["blogs"] = r.blogUrls;
        object["urls"] = r.urls;
    }
    return Dump(object);
}

int PingExitCode(FailOn rule, const RunCounts& c, int stopSignal) {
    // A signal outranks every count: SIGINT (2) gives 130, SIGTERM (15) gives 143.
    if (stopSignal > 0) return 128 + stopSignal;
    if (c.newsFailed > 0 && rule == FailOn::Any) return kExitFailed;
    if (c.dryRun) {
        // Failures under Any have returned above, so only All can still fail here, when nothing at
        // all was planned.
        if (c.changedOnly) return c.newsFailed > 0 && rule == FailOn::All && c.planned == 0 ? kExitFailed : kExitOk;
        // Held back requests count as found work: 0 planned and 3 held back is 0, but 0 and 0 is 1
        // even under None.
        return c.planned + c.heldBack == 0 ? kExitFailed : kExitOk;
    }
    if (c.pings == 0) {
        if (!c.changedOnly) return kExitFailed;
        // Nothing new is no failure; nothing readable is, unless the rule is none.
        return c.newsFailed > 0 && rule == FailOn::All ? kExitFailed : kExitOk;
    }
    const int sent = c.pings - c.skipped;
    switch (rule) {
        case FailOn::Any: return c.NotAccepted() > 0 ? kExitFailed : kExitOk;
        // With 4 pings and 1 skipped, sent is 3 and all 3 must be unaccepted. When every ping was
        // skipped, sent is 0 and the run succeeds.
        case FailOn::All: return sent > 0 && c.NotAccepted() == sent ? kExitFailed : kExitOk;
        case FailOn::None: return kExitOk;
    }
    // Reached only by a value outside the enumerators.
    return kExitFailed;
}

}  // namespace pingtide::cli
