// pingtide-cli ping: one run over the blog list, a line per ping.
#include <csignal>
#include <iostream>

#include "Command.h"
#include "app/BlogList.h"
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

extern "C" void OnInterrupt(int) {
    g_bPingCancel = true;
    // A second Ctrl-C ends the program at once.
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
}

int RunPing(Context& ctx, const std::vector<std::string>& args) {
    PingRunParams params;
    params.programDir = ctx.programDir;
    bool verbose = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--verbose" || args[i] == "-v") {
            verbose = true;
        } else if (args[i] == "--blog") {
            if (i + 1 >= args.size()) return UsageError("ping", "--blog needs a blog URL");
            params.bSelectedOnly = true;
            params.selectedUrls.push_back(args[++i]);
        } else {
            return UsageError("ping", "unexpected argument '" + args[i] + "'");
        }
    }

    ConsoleProgress progress(verbose);
    params.progress = &progress;
    g_bPingDone = false;
    g_bPingCancel = false;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    PingRunSummary summary = PingWorker(params);
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);

    if (!summary.blogsLoaded) return kExitFailed;
    if (summary.pings == 0 && !g_bPingCancel) {
        if (LoadPingSites(ctx.programDir).empty()) {
            std::cerr << "pingtide-cli: the ping-site list is empty; add an engine with "
                         "'pingtide-cli engines add URL'\n";
        } else if (params.bSelectedOnly) {
            std::cerr << "pingtide-cli: no blog in the blog list has the URL given with --blog\n";
        }
    }
    const int notAccepted = summary.pings - summary.accepted;
    std::cout << summary.pings << (summary.pings == 1 ? " ping" : " pings") << ": " << summary.accepted
              << " accepted, " << notAccepted << " refused or failed";
    if (g_bPingCancel) std::cout << " (cancelled)";
    std::cout << "\n";
    return summary.pings > 0 && notAccepted == 0 && !g_bPingCancel ? kExitOk : kExitFailed;
}

CommandRegistration registration({
    "ping",
    "ping every blog to every engine",
    "Usage: pingtide-cli ping [--blog URL] [--verbose]\n\n"
    "Pings every blog of the blog list to every engine of the ping-site list and\n"
    "prints one line per ping: counter, engine, blog, outcome and the engine's answer.\n"
    "A result page per ping is written to the folder submitok of the program directory.\n\n"
    "  --blog URL   ping only the blogs whose URL is exactly URL (may be repeated)\n"
    "  --verbose    also print the connection's progress on standard error\n\n"
    "Ctrl-C stops after the ping in progress; the pages written so far stay.\n"
    "Exit status: 0 when every ping was accepted, 1 when any was not (or nothing\n"
    "was pinged), 2 for a usage error.\n",
    RunPing,
});

}  // namespace
}  // namespace pingtide::cli
