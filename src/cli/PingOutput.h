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
    // A run of blogs with news only (--changed): "N of M blogs have news".
    bool changedOnly = false;
    int blogsWithNews = 0;  // N
    int blogsChecked = 0;   // M
    int newsFailed = 0;     // blogs whose feed or page could not be read: failures
    // A dry run: the requests it would send, and those the guard holds back.
    bool dryRun = false;
    int planned = 0;
    int heldBack = 0;
    int NotAccepted() const { return pings - skipped - accepted; }
};

// "4 pings: 2 accepted, 1 refused or failed, 1 skipped (cancelled); 1.25 s",
// after "2 of 12 blogs have news; " in a run of blogs with news only; a dry
// run: "3 requests planned, 1 held back; 0.40 s".
std::string SummaryTextLine(const RunCounts& counts);
// {"type":"summary","pings":4,"accepted":2,"not_accepted":1,"skipped":1,"cancelled":false,"ms":1250,"exit":1},
// with "news", "blogs" and "news_failed" after "type" in a run of blogs with
// news only; a dry run's has "dry_run", "planned" and "held_back" for the pings' counts.
std::string SummaryJsonLine(const RunCounts& counts, int exitCode);

// A blog whose feed or page could not be read: "[news] BLOG  failed: REASON".
std::string NewsProblemTextLine(const std::string& blogUrl, const std::string& reason);
// {"type":"news","blog":...,"outcome":"failed","text":...}
std::string NewsProblemJsonLine(const std::string& blogUrl, const std::string& reason);

// A dry run's request: "[planned] indexnow  ENGINE  BLOG (and 1 more blog)  3 URLs".
std::string PlannedTextLine(const PlannedRequest& request);
// {"type":"planned","kind":"indexnow","request":"indexnow","engine":...,"blog":...,"blogs":[...],"urls":3}
std::string PlannedJsonLine(const PlannedRequest& request);

// The exit status of a run that pinged: 0, or 1 when the rule says the run
// failed (any: a sent ping was not accepted; all: every sent ping was not
// accepted; none: never). Nothing pinged at all is 1 under every rule, but
// for a run of blogs with news only, where no news is success. A blog whose
// news check failed is a failure under any (and under all when nothing was
// pinged). A dry run goes by its news checks and what it planned.
// A run stopped by a signal ends with 128 + the signal's number.
int PingExitCode(FailOn rule, const RunCounts& counts, int stopSignal = 0);

}  // namespace pingtide::cli
