// How pingtide-cli ping reports: one ping as a text line or a JSON object,
// the run's summary, and the exit status a script sees.
#pragma once
#include <optional>
#include <string>

#include "core/ping/PingRun.h"

namespace pingtide::cli {

enum class FailOn { Any, All, None };

// "any", "all", "none"; none for another word.
std::optional<FailOn> ParseFailOn(const std::string& word);

// The outside text of a ping for a terminal: one line, at most 200 characters
// and "..." after them.
std::string OneLineExcerpt(const std::string& text, size_t max = 200);

// "[3] host  blog  outcome: text"
std::string PingTextLine(const PingRecord& record);
// {"type":"ping","counter":3,"blog":...,"engine":...,"outcome":...,...}
std::string PingJsonLine(const PingRecord& record);

struct RunCounts {
    int pings = 0;  // every ping of the run, skipped ones included
    int accepted = 0;
    int skipped = 0;  // not sent (too soon, or the engine did not answer earlier): never a failure
    bool cancelled = false;
    long long wallMs = 0;  // how long the run took
    int NotAccepted() const { return pings - skipped - accepted; }
};

// "4 pings: 2 accepted, 1 refused or failed, 1 skipped (cancelled); 1.25 s"
std::string SummaryTextLine(const RunCounts& counts);
// {"type":"summary","pings":4,"accepted":2,"not_accepted":1,"skipped":1,"cancelled":false,"ms":1250,"exit":1}
std::string SummaryJsonLine(const RunCounts& counts, int exitCode);

// The exit status of a run that pinged: 0, or 1 when the rule says the run
// failed (any: a sent ping was not accepted; all: every sent ping was not
// accepted; none: never). Nothing pinged at all is 1 under every rule.
// A run stopped by a signal ends with 128 + the signal's number.
int PingExitCode(FailOn rule, const RunCounts& counts, int stopSignal = 0);

}  // namespace pingtide::cli
