// pingtide-cli ping: one run over the blog list, a line per ping.
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>

#include "Command.h"
#include "app/BlogList.h"
#include "app/Settings.h"
#include "ping/PingRun.h"

namespace pingtide::cli {
namespace {

class ConsoleProgress : public IPingProgress {
public:
    explicit ConsoleProgress(bool verbose) : m_bVerbose(verbose) {}

    void ShowStatus(const std::string& text) override {
        if (m_bVerbose && !text.empty()) std::cerr << "  " << text << "\n";
    }
    void SetBlog(const std::string& blogUrl) override {
        if (m_bVerbose) std::cerr << "From: " << blogUrl << "\n";
    }
    void SetEngine(const std::string& engineHost) override {
        if (m_bVerbose) std::cerr << "To: " << engineHost << "\n";
    }
    void SetRanges(int, int) override {}
    void StepTotal() override {}
    void StepCurrent() override {}
    void ShowProgress() override {}
    void HideProgress() override {}
    void EmptyBlogList() override { std::cerr << "pingtide-cli: " << kEmptyBlogListMessage << "\n"; }
    void PingFinished(const PingRecord& r) override {
        std::cout << "[" << r.counter << "] " << r.engineHost << "  " << r.blogUrl << "  "
                  << OutcomeWord(r.verdict.outcome);
        if (!r.verdict.text.empty()) std::cout << ": " << r.verdict.text;
        std::cout << "\n" << std::flush;
        if (!r.pageWritten) std::cerr << "pingtide-cli: could not write the result page " << r.pagePath << "\n";
    }

private:
    bool m_bVerbose;
};

// Set by Ctrl-C (or SIGTERM): the run's cancel token.
std::atomic<bool> g_interrupted{false};

extern "C" void OnInterrupt(int) {
    g_interrupted = true;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

// --jobs N, or the PingJobs setting, or the default.
std::optional<int> ParseJobs(const std::string& text) {
    if (text.empty() || text.size() > 4 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(text);
    if (n < 1 || n > kMaxPingJobs) return std::nullopt;
    return n;
}

int JobsSetting() {
    if (auto value = ReadIniValue(SettingsFilePath(), "General", "PingJobs")) {
        if (auto jobs = ParseJobs(*value)) return *jobs;
    }
    return kDefaultPingJobs;
}

std::string Seconds(long long ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(ms) / 1000.0);
    return text;
}

int RunPing(Context& ctx, const std::vector<std::string>& args) {
    PingRunParams params;
    params.programDir = ctx.programDir;
    params.jobs = JobsSetting();
    bool verbose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--verbose" || args[i] == "-v") {
            verbose = true;
        } else if (args[i] == "--blog") {
            if (i + 1 >= args.size()) return UsageError("ping", "--blog needs a blog URL");
            params.bSelectedOnly = true;
            params.selectedUrls.push_back(args[++i]);
        } else if (args[i] == "--jobs" || args[i] == "-j") {
            if (i + 1 >= args.size()) return UsageError("ping", "--jobs needs a number");
            auto jobs = ParseJobs(args[++i]);
            if (!jobs) return UsageError("ping", "--jobs takes a number from 1 to " + std::to_string(kMaxPingJobs));
            params.jobs = *jobs;
        } else {
            return UsageError("ping", "unexpected argument '" + args[i] + "'");
        }
    }

    ConsoleProgress progress(verbose);
    params.progress = &progress;
    g_interrupted = false;
    params.cancel = &g_interrupted;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    PingRunSummary summary = PingWorker(params);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    if (!summary.blogsLoaded) return kExitFailed;
    if (summary.pings == 0 && !summary.cancelled) {
        if (LoadPingSites(ctx.programDir).empty()) {
            std::cerr << "pingtide-cli: the ping-site list is empty; add an engine with "
                         "'pingtide-cli engines add URL'\n";
        } else if (params.bSelectedOnly) {
            std::cerr << "pingtide-cli: no blog in the blog list has the URL given with --blog\n";
        }
    }
    // A skipped ping was never sent; the failure that caused it is counted.
    const int notAccepted = summary.pings - summary.accepted - summary.skipped;
    std::cout << summary.pings << (summary.pings == 1 ? " ping" : " pings") << ": " << summary.accepted
              << " accepted, " << notAccepted << " refused or failed, " << summary.skipped << " skipped";
    if (summary.cancelled) std::cout << " (cancelled)";
    std::cout << "; " << Seconds(summary.wallMs) << "\n";
    return summary.pings > 0 && notAccepted == 0 && summary.skipped == 0 && !summary.cancelled ? kExitOk
                                                                                               : kExitFailed;
}

CommandRegistration registration({
    "ping",
    "ping every blog to every engine",
    "Usage: pingtide-cli ping [--blog URL] [--jobs N] [--verbose]\n\n"
    "Pings every blog of the blog list to every engine of the ping-site list and\n"
    "prints one line per ping as it ends: counter, engine, blog, outcome and the\n"
    "engine's answer; then a summary with the run's time.\n"
    "A result page per ping is written to the folder submitok of the program directory.\n"
    "Engines are pinged side by side, the blogs of one engine one after the other,\n"
    "never more than one request at a time to one server. When an engine's server\n"
    "does not answer, its remaining pings of the run are skipped (not sent).\n\n"
    "  --blog URL   ping only the blogs whose URL is exactly URL (may be repeated)\n"
    "  --jobs N     at most N pings in flight (default: the PingJobs setting, else 16);\n"
    "               1 pings one after the other\n"
    "  --verbose    also print the connection's progress on standard error\n\n"
    "Ctrl-C starts no further ping; the pings in flight end and the pages written\n"
    "so far stay.\n"
    "Exit status: 0 when every ping was accepted, 1 when any was not (or nothing\n"
    "was pinged), 2 for a usage error.\n",
    RunPing,
});

}  // namespace
}  // namespace pingtide::cli
