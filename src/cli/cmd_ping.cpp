// pingtide-cli ping: one run over the blog list, a line per ping.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <optional>

#include "cli/Command.h"
#include "cli/PingOutput.h"
#include "cli/StopSignal.h"
#include "core/app/BlogList.h"
#include "core/app/Settings.h"
#include "core/net/UrlFilter.h"
#include "core/ping/PingRun.h"
#include "core/ping/RunLock.h"
#include "core/ping/TooSoonGuard.h"

namespace pingtide::cli {
namespace {

// Runs one round of pings over the blog list and turns its result into output and an exit code.
// RunPing reads the arguments into these options and the run's parameters, resolves the --blog
// filters, takes the run lock, asks the too-soon guard what to hold back and then calls PingBlogs.
// ConsoleProgress prints pings as they end, while the summary and most warnings follow the run.
// The lock has to come before the guard, because the guard relies on what an earlier run recorded.
// Results go to standard output, and most diagnostics go to standard error.
struct PingOptions {
    bool verbose = false;
    bool json = false;     // one JSON object per ping on stdout, then the summary
    bool quiet = false;    // silent when every ping sent was accepted; else only the trouble
    bool force = false;    // send even what the too-soon guard would hold back
    bool changed = false;  // only blogs with news
    bool dryRun = false;   // plan and print; send and write nothing
    int waitSeconds = 0;   // how long to wait for another run to end
    FailOn failOn = FailOn::Any;
};

// Turns the run's events into console lines according to the options. Verbose details go to
// standard error, so they do not mix with JSON objects on standard output.
class ConsoleProgress : public IPingProgress {
public:
    explicit ConsoleProgress(const PingOptions& options) : m_options(options) {}

    void ShowStatus(const std::string& text) override {
        if (m_options.verbose && !text.empty()) std::cerr << "  " << text << "\n";
    }
    void PingStarted(const std::string& blogUrl, const std::string& engineHost) override {
        if (m_options.verbose)
            std::cerr << "From: " << blogUrl << "\n"
                      << "To: " << engineHost << "\n";
    }
    // A terminal shows no bars: the summary follows the run.
    void TotalsChanged(const PingRunTotals&) override {}
    // Trouble: --quiet shows it too.
    void NewsCheckFailed(const std::string& blogUrl, const std::string& reason) override {
        // Flushed at once, like the ping lines, so that a reader on a pipe sees the event while
        // the run is still going on.
        std::cout << (m_options.json ? NewsProblemJsonLine(blogUrl, reason) : NewsProblemTextLine(blogUrl, reason))
                  << "\n"
                  << std::flush;
    }
    // With --quiet a ping is printed only when it was sent and not accepted; without it, skipped
    // pings are printed too.
    void PingEnded(const PingRecord& r) override {
        // A skipped ping was not sent: --quiet keeps it out with the accepted ones.
        const bool shown = !m_options.quiet ||
                           (r.verdict.outcome != PingOutcome::Accepted && r.verdict.outcome != PingOutcome::Skipped);
        if (shown) {
            std::cout << (m_options.json ? PingJsonLine(r) : PingTextLine(r)) << "\n" << std::flush;
        }
        // Stands outside the test for shown, so a page that could not be written is reported under
        // --quiet even when its ping was accepted.
        if (!r.pageWritten) std::cerr << "pingtide-cli: could not write the result page " << r.pagePath << "\n";
    }

private:
    // A reference, not a copy: the options must outlive this object. In RunPing both are locals
    // and the options are declared first, so they are destroyed last.
    const PingOptions& m_options;
};

// --jobs N: from 1 to kMaxPingJobs.
std::optional<int> ParseJobs(const std::string& text) {
    // At most four digits reach stoi, so the value is at most 9999 and the conversion cannot
    // throw. Signs and spaces are refused.
    if (text.empty() || text.size() > 4 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(text);
    // Zero passes the digit test and is turned down here. Leading zeros do no harm: "0008" gives
    // 8.
    if (n < 1 || n > kMaxPingJobs) return std::nullopt;
    return n;
}

// --wait SECONDS: a whole number of seconds, at most a day.
std::optional<int> ParseWaitSeconds(const std::string& text) {
    // Five digits are enough for 86400, and the largest value they can give, 99999, fits an int.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(text);
    // Zero is allowed and means not waiting at all, which is also the default.
    if (n > 86400) return std::nullopt;
    return n;
}

// Why a run pinged nothing, on stderr.
void ExplainNothingPinged(const Context& ctx, const PingRunParams& params) {
    // The empty engine list is tested first, since without engines the choice of blogs makes no
    // difference. If neither case applies, nothing is printed.
    if (LoadPingSites(ctx.programDir).empty()) {
        std::cerr << "pingtide-cli: the ping-site list is empty; add an engine with "
                     "'pingtide-cli engines add URL'\n";
    } else if (params.selectedOnly) {
        std::cerr << "pingtide-cli: no blog in the blog list has the URL given with --blog\n";
    }
}

// The blogs of the list that the --blog filters name, each once; writes why
// when a filter names none.
std::optional<std::vector<std::string>> BlogsNamedBy(const Context& ctx, const std::vector<UrlFilter>& filters) {
    std::vector<std::string> named;
    EnsureBlogList(ctx.programDir);
    const std::vector<BlogEntry> blogs = LoadBlogs(ctx.programDir);
    bool allFound = true;
    // Goes on after a filter without a match, so that all of them are reported in one go.
    for (const UrlFilter& filter : filters) {
        bool found = false;
        for (const BlogEntry& blog : blogs) {
            if (!filter.Matches(blog.url)) continue;
            found = true;
            // Overlapping filters may find the same blog. With "blog.example" and
            // "blog.example/a", the blog at /a matches twice but is put in the list once.
            if (std::find(named.begin(), named.end(), blog.url) == named.end()) named.push_back(blog.url);
        }
        if (!found) {
            std::cerr << "pingtide-cli: no blog in the blog list matches " << filter.Text() << "\n";
            allFound = false;
        }
    }
    // One filter without a match gives up the whole selection, so a mistyped URL does not lead to
    // a run over just part of the blogs asked for.
    if (!allFound) return std::nullopt;
    return named;
}

// Works in a fixed order: arguments, blog selection, lock, guard, run, reports, exit code. A usage
// error returns before anything is locked or sent.
int RunPing(Context& ctx, const std::vector<std::string>& args) {
    PingRunParams params;
    params.programDir = ctx.programDir;
    // The setting is the default; a --jobs option below overwrites it.
    params.jobs = ReadPingJobs();
    PingOptions options;
    std::vector<UrlFilter> blogFilters;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--verbose" || args[i] == "-v") {
            options.verbose = true;
        } else if (args[i] == "--json") {
            options.json = true;
        } else if (args[i] == "--quiet" || args[i] == "-q") {
            options.quiet = true;
        } else if (args[i] == "--force") {
            options.force = true;
        } else if (args[i] == "--changed") {
            options.changed = true;
        } else if (args[i] == "--dry-run" || args[i] == "-n") {
            options.dryRun = true;
        } else if (args[i] == "--fail-on") {
            if (i + 1 >= args.size()) return UsageError("ping", "--fail-on needs any, all or none");
            const auto rule = ParseFailOn(args[++i]);
            // The index has already moved on in the line above, so args[i] is now the rejected
            // value and not the option.
            if (!rule) return UsageError("ping", "--fail-on takes any, all or none, not '" + args[i] + "'");
            options.failOn = *rule;
        } else if (args[i] == "--blog") {
            // An empty value is refused too, before a filter is made from it. Repeated options
            // collect in blogFilters, unlike --jobs or --wait, where the last one counts.
            if (i + 1 >= args.size() || args[i + 1].empty()) return UsageError("ping", "--blog needs a blog URL");
            blogFilters.emplace_back(args[++i]);
        } else if (args[i] == "--jobs" || args[i] == "-j") {
            if (i + 1 >= args.size()) return UsageError("ping", "--jobs needs a number");
            auto jobs = ParseJobs(args[++i]);
            if (!jobs) return UsageError("ping", "--jobs takes a number from 1 to " + std::to_string(kMaxPingJobs));
            params.jobs = *jobs;
        } else if (args[i] == "--wait") {
            if (i + 1 >= args.size()) return UsageError("ping", "--wait needs a number of seconds");
            auto seconds = ParseWaitSeconds(args[++i]);
            if (!seconds) return UsageError("ping", "--wait takes a number of seconds from 0 to 86400");
            options.waitSeconds = *seconds;
        } else {
            return UsageError("ping", "unexpected argument '" + args[i] + "'");
        }
    }

    if (!blogFilters.empty()) {
        auto named = BlogsNamedBy(ctx, blogFilters);
        if (!named) {
            // A reader of the JSON output still gets a summary object, with default counts and the
            // failing exit code, although no run took place.
            if (options.json) std::cout << SummaryJsonLine(RunCounts{}, kExitFailed) << "\n";
            return kExitFailed;
        }
        // Tells the run that selectedUrls is a restriction. ExplainNothingPinged reads it too, to
        // choose its message.
        params.selectedOnly = true;
        params.selectedUrls = std::move(*named);
    }

    params.changedOnly = options.changed;
    params.dryRun = options.dryRun;
    // Set up before the lock is taken, because its token lets a signal end the wait for another
    // run as well as the run itself.
    StopOnSignal stop;
    // One run at a time: a waiting run then applies the guard to what the
    // one before it recorded. A dry run writes nothing, a lock file included.
    RunLock lock;
    // A dry run counts as holding the lock without calling Take, so it neither waits for another
    // run nor blocks one.
    const RunLock::State held =
        options.dryRun ? RunLock::State::Held
                       : lock.Take(ctx.programDir, std::chrono::seconds(options.waitSeconds), stop.Token());
    switch (held) {
        case RunLock::State::Held: break;
        case RunLock::State::Busy:
            stop.Release();
            // The wait can also end because of a signal. Then the exit code is the signal's, and
            // the message about another run is left out.
            if (stop.Signal() != 0) return stop.ExitCode();
            std::cerr << "pingtide-cli: " << kRunInProgressMessage << "\n";
            return kExitFailed;
        case RunLock::State::Unavailable:
            // A lock that cannot be used does not stop the pings; the run goes on after a warning.
            std::cerr << "pingtide-cli: " << lock.Problem() << "; pinging without the run lock\n";
            break;
    }

    const IntervalSetting interval = ReadMinPingInterval();
    if (!interval.problem.empty()) std::cerr << "pingtide-cli: " << interval.problem << "\n";
    // Must follow the lock, or it would miss what a run that was waited for has just recorded. It
    // also needs the blog selection already in params. With --force, tooSoon stays as it was
    // constructed and the guard is not asked.
    if (!options.force) params.tooSoon = FindTooSoonPings(params, interval.minutes);

    ConsoleProgress progress(options);
    params.cancel = stop.Token();
    // Does the whole run and reports through progress on the way. The rest of the function only
    // reads the summary it returns.
    PingRunSummary summary = PingBlogs(params, progress);
    // Released before the reports are printed, so another run waiting for the lock need not wait
    // for them.
    lock.Release();
    stop.Release();
    for (const EngineLine& engine : summary.unknownEngines)
        std::cerr << "pingtide-cli: " << UnknownEngineText(engine) << "\n";

    // Without a blog list there are no counts worth showing, so this returns early; JSON readers
    // still get a closing summary object.
    if (!summary.blogsLoaded) {
        std::cerr << "pingtide-cli: " << kEmptyBlogListMessage << "\n";
        if (options.json) std::cout << SummaryJsonLine(RunCounts{}, kExitFailed) << "\n";
        return kExitFailed;
    }
    // These lines are printed after the run has returned, and --quiet does not hide them.
    for (const PlannedRequest& request : summary.planned)
        std::cout << (options.json ? PlannedJsonLine(request) : PlannedTextLine(request)) << "\n";
    if (!summary.newsStateProblem.empty()) std::cerr << "pingtide-cli: " << summary.newsStateProblem << "\n";
    // Gathers the figures that the exit code, the test for trouble and both summary formats share,
    // so that they agree with each other.
    RunCounts counts;
    counts.changedOnly = summary.changedOnly;
    counts.blogsWithNews = summary.blogsWithNews;
    counts.blogsChecked = summary.blogsChecked;
    counts.newsFailed = static_cast<int>(summary.newsProblems.size());
    counts.dryRun = options.dryRun;
    counts.planned = static_cast<int>(summary.planned.size());
    counts.heldBack = summary.heldBack;
    counts.pings = summary.pings;
    counts.accepted = summary.accepted;
    counts.skipped = summary.skipped;
    counts.cancelled = summary.cancelled;
    counts.wallMs = summary.wallMs;
    // In a dry run, requests held back by the guard count as something to ping: 0 planned and 3
    // held back is not an empty run, but 0 and 0 is.
    const bool nothingToPing = options.dryRun ? counts.planned + counts.heldBack == 0 : summary.pings == 0;
    // A cancelled run or one with --changed may well have pinged nothing for that reason alone, so
    // no explanation is given for them.
    if (nothingToPing && !counts.cancelled && !options.changed) ExplainNothingPinged(ctx, params);
    // This is a note and not trouble, so --quiet leaves it out, and so does --json.
    if (summary.heldBack > 0 && !options.json && !options.quiet) {
        std::cerr << "pingtide-cli: " << summary.heldBack << (summary.heldBack == 1 ? " ping" : " pings")
                  << (options.dryRun ? " would not be sent" : " not sent")
                  << ": accepted or throttled a short while ago (--force sends anyway)\n";
    }
    // When pings went unrecorded, the history's problem is given as the reason, with their number.
    // Otherwise a problem with the history is still reported on its own.
    if (summary.notRecorded > 0) {
        std::cerr << "pingtide-cli: " << summary.notRecorded << (summary.notRecorded == 1 ? " ping" : " pings")
                  << " not recorded in the history: " << summary.historyProblem << "\n";
    } else if (!summary.historyProblem.empty()) {
        std::cerr << "pingtide-cli: " << summary.historyProblem << "\n";
    }
    // The signal can still be read after Release, and it takes part in choosing the code.
    int code = PingExitCode(options.failOn, counts, stop.Signal());
    // A lost record lets the guard send that ping again, and lost news state
    // the news: a failure to a script.
    const bool lost = summary.notRecorded > 0 || (!summary.newsStateProblem.empty() && !options.dryRun);
    // Changes nothing but a success, so the code of a signal or of an earlier failure is kept.
    // With --fail-on all or none, a lost record does not fail the run.
    if (code == kExitOk && lost && options.failOn == FailOn::Any) code = kExitFailed;
    // Quiet is silent when nothing went wrong, so a cron job mails only on
    // trouble; a run of blogs with news only that found none is no trouble.
    const bool trouble = counts.NotAccepted() > 0 || counts.cancelled || (nothingToPing && !options.changed) || lost ||
                         counts.newsFailed > 0;
    // Without --quiet the summary is printed regardless. The JSON form carries the final code,
    // which is why it comes after the adjustment above.
    if (!options.quiet || trouble) {
        std::cout << (options.json ? SummaryJsonLine(counts, code) : SummaryTextLine(counts)) << "\n";
    }
    return code;
}

// Registers the command with its summary, help text and handler. Options that take a value are
// listed apart from plain flags, and a new option in RunPing belongs in the matching list and in
// the help text.
CommandRegistration registration({
    "ping",
    "ping every blog to every engine",
    "Usage: pingtide-cli ping [--changed] [--dry-run] [--blog URL] [--jobs N] [--force] [--json | --quiet]\n"
    "                         [--fail-on any|all|none] [--wait SECONDS] [--verbose]\n\n"
    "Pings every blog of the blog list to every engine of the ping-site list and\n"
    "prints one line per ping as it ends: counter, engine, blog, outcome and the\n"
    "engine's answer; then a summary with the run's time.\n"
    "A result page per ping is written to the folder submitok of the program directory,\n"
    "and a record to history.jsonl (see 'pingtide-cli history').\n"
    "Engines are pinged side by side, the blogs of one engine one after the other,\n"
    "never more than one request at a time to one server. When an engine's server\n"
    "does not answer, its remaining pings of the run are skipped (not sent).\n\n"
    "A blog that an engine accepted less than MinPingInterval minutes ago (a setting,\n"
    "15 unless set; 0 turns this off) is not pinged to it again: engines ignore or ban\n"
    "repeated pings; an engine that throttled a blog (HTTP 429) is not asked again for\n"
    "as long, or until the time its Retry-After names. Such a ping is reported as skipped.\n"
    "One run at a time per program directory: a run started while another is in\n"
    "progress waits for it (see --wait), then leaves out what that run sent.\n\n"
    "With --changed each blog is first checked for news: its feed (set with\n"
    "'pingtide-cli blogs set URL --feed FEED'), else its page, fetched with a\n"
    "conditional GET. A feed item not seen before is news; for a page, a changed\n"
    "ETag or Last-Modified, else a changed body. A blog's first check is news. A blog\n"
    "goes to an engine when its news is newer than that engine's last acceptance of\n"
    "it, so an engine that failed is asked again on the next run; blogs without news\n"
    "get nothing. IndexNow engines get the new items' links on the blog's host and\n"
    "the blog's URL. What the checks found is kept in news-state.json.\n\n"
    "  --changed         ping only blogs with news, to the engines that have not yet\n"
    "                    accepted it; a feed or page that cannot be read is reported and\n"
    "                    counts as a failure; a run that finds no news exits 0\n"
    "  --dry-run, -n     read the lists, check for news (with --changed) and apply the\n"
    "                    guard, then print one line per request it would send (kind,\n"
    "                    engine, blog; for IndexNow the number of URLs); sends nothing and\n"
    "                    writes no page, history, msg_dump.txt or news state\n"
    "  --blog URL        ping only this blog: a URL with or without its scheme, or a host\n"
    "                    or host:port (every blog there); letter case and a trailing '/'\n"
    "                    ignored; may be repeated\n"
    "  --jobs N          at most N pings in flight (default: the PingJobs setting, else 16);\n"
    "                    1 pings one after the other\n"
    "  --force           send the pings that were accepted a short while ago too\n"
    "  --json            print one JSON object per ping as it ends, then a summary object\n"
    "  --quiet           print nothing when every ping sent was accepted; else only the\n"
    "                    pings sent and not accepted, and the summary\n"
    "  --wait SECONDS    wait at most SECONDS for another run to end (default 0), then\n"
    "                    say \"another ping run is in progress\" and exit 1\n"
    "  --fail-on RULE    when to exit 1: any (a sent ping was not accepted, or its record\n"
    "                    could not be written to the history; the default),\n"
    "                    all (no sent ping was accepted), none (never for an outcome)\n"
    "  --verbose         also print the connection's progress on standard error\n\n"
    "Skipped pings never count as failures. Ctrl-C starts no further ping; the pings\n"
    "in flight end and the pages written so far stay.\n"
    "Exit status: 0 or 1 by --fail-on (1 also when there was nothing to ping), 2 for\n"
    "a usage error, 130 when stopped by Ctrl-C.\n",
    RunPing,
    {"--blog", "--jobs", "--fail-on", "--wait"},
    {"--verbose", "--json", "--quiet", "--force", "--changed", "--dry-run"},
});

}  // namespace
}  // namespace pingtide::cli
