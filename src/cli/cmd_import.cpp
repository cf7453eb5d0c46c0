// pingtide-cli import: adds the blog addresses found in a file.
#include <iostream>

#include "cli/Command.h"
#include "cli/StopSignal.h"
#include "core/app/BlogImport.h"
#include "core/app/BlogRules.h"
#include "core/app/ListText.h"

namespace pingtide::cli {

namespace {

const char* kImportUsage =
    "Usage: pingtide-cli import FILE\n\n"
    "Adds every blog address in FILE to the blog list, each with the title\n"
    "read from its page (empty when the page cannot be read).\n"
    "A text file: every word of at least 11 characters that starts with h or w\n"
    "and contains \"http\". An HTML file: the link targets and the addresses in\n"
    "its text. An OPML file: each outline's htmlUrl with its title, and its\n"
    "xmlUrl as the blog's feed (else the feed the page read for the title names).\n"
    "An address already in the list (letter case and a trailing '/' ignored), or\n"
    "one that came earlier in the file, is not added again.\n"
    "Prints a line per word handled, then a summary. Ctrl-C (or SIGTERM) stops\n"
    "the import after the word in hand; the blogs added until then stay.\n"
    "Exit status: 0 done, 1 failed, 2 bad usage, 130 when stopped by Ctrl-C\n"
    "(143 by SIGTERM).\n";

// An added line follows a page fetch, so it is shown at once; skipped words
// come by the million in a large file and go out with the buffer.
class PrintProgress : public IImportProgress {
public:
    void OnLocatingTitle(const std::string& url) override { std::cerr << kLocatingTitleLabel << url << "\n"; }
    void OnAdded(const std::string& url, const std::string& title) override {
        std::cout << "added\t" << url << "\t" << title << "\n" << std::flush;
    }
    void OnSkipped(const std::string& word, const std::string& reason) override {
        // A skipped word may hold anything: it is shown on one line.
        std::cout << "skipped\t" << OneLineText(word) << "\t" << reason << "\n";
    }
    void OnAlreadyInList(const std::string& url) override {
        std::cout << "skipped\t" << url << "\talready in the list\n";
    }
};

int RunImport(Context& ctx, const std::vector<std::string>& args) {
    if (args.size() != 1) return UsageError("import", "import needs one FILE");
    StopOnSignal stop;
    PrintProgress progress;
    ImportSummary summary = ImportBlogs(ctx.programDir, args[0], &progress, stop.Token());
    stop.Release();

    if (!summary.notice.empty()) std::cerr << "pingtide-cli: " << summary.notice << "\n";
    if (summary.cancelled) std::cout << "Import cancelled.\n";
    std::cout << ImportSummaryLine(summary.added.size(), summary.alreadyInList.size()) << "\n";
    if (!summary.error.empty()) {
        std::cerr << "pingtide-cli: " << summary.error << "\n";
        return kExitFailed;
    }
    if (stop.Signal() != 0) return stop.ExitCode();
    return summary.cancelled ? kExitFailed : kExitOk;
}

CommandRegistration registration({"import", "add the blog addresses found in a file", kImportUsage, RunImport});

}  // namespace

}  // namespace pingtide::cli
