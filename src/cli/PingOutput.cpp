#include "cli/PingOutput.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/Command.h"
#include "core/app/ListText.h"
#include "core/app/Text.h"
#include "core/ping/History.h"

namespace pingtide::cli {

namespace {
std::string Dump(const nlohmann::ordered_json& object) {
    return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}
}  // namespace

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
    if (!r.verdict.text.empty()) line += ": " + OneLineExcerpt(r.verdict.text);
    return line;
}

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
    std::string line = std::to_string(c.pings) + (c.pings == 1 ? " ping" : " pings") + ": " +
                       std::to_string(c.accepted) + " accepted, " + std::to_string(c.NotAccepted()) +
                       " refused or failed";
    line += ", " + std::to_string(c.skipped) + " skipped";
    if (c.cancelled) line += " (cancelled)";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "; %.2f s", static_cast<double>(c.wallMs) / 1000.0);
    return line + seconds;
}

std::string SummaryJsonLine(const RunCounts& c, int exitCode) {
    return Dump({
        {"type", "summary"},
        {"pings", c.pings},
        {"accepted", c.accepted},
        {"not_accepted", c.NotAccepted()},
        {"skipped", c.skipped},
        {"cancelled", c.cancelled},
        {"ms", c.wallMs},
        {"exit", exitCode},
    });
}

int PingExitCode(FailOn rule, const RunCounts& c, int stopSignal) {
    if (stopSignal > 0) return 128 + stopSignal;
    if (c.pings == 0) return kExitFailed;
    const int sent = c.pings - c.skipped;
    switch (rule) {
        case FailOn::Any: return c.NotAccepted() > 0 ? kExitFailed : kExitOk;
        case FailOn::All: return sent > 0 && c.NotAccepted() == sent ? kExitFailed : kExitOk;
        case FailOn::None: return kExitOk;
    }
    return kExitFailed;
}

}  // namespace pingtide::cli
