// pingtide-cli results: the result pages of the last runs.
#include <iostream>

#include "cli/Command.h"
#include "core/app/ListText.h"
#include "core/ping/ResultPages.h"

namespace pingtide::cli {
namespace {

int RunResults(Context& ctx, const std::vector<std::string>& args) {
    bool clear = false;
    for (const auto& a : args) {
        if (a == "--clear") {
            clear = true;
        } else {
            return UsageError("results", "unexpected argument '" + a + "'");
        }
    }
    if (clear) {
        ClearResults(ctx.programDir);
        std::cout << "Result pages deleted.\n";
        return kExitOk;
    }
    const auto pages = ListResultPages(ctx.programDir);
    if (pages.empty()) {
        std::cout << "No result pages.\n";
        return kExitOk;
    }
    for (const auto& p : pages) {
        const std::string outcome = ReadPageOutcome(p.path);
        // Blogs on one host differ only in the URL the page names; a page
        // without one still shows the host its name holds.
        const std::string blog = ControlsToSpaces(ReadPageBlogUrl(p.path));
        std::cout << (blog.empty() ? p.blogHost : blog) << "\t" << p.engineHost << "\t"
                  << (outcome.empty() ? "?" : outcome) << "\t" << p.path << "\n";
    }
    return kExitOk;
}

CommandRegistration registration({
    "results",
    "list or delete the result pages",
    "Usage: pingtide-cli results [--clear]\n\n"
    "Lists the result pages of the folder submitok: the blog's URL, the engine's\n"
    "host, the ping's outcome and the file, a tab between them.\n"
    "  --clear   delete the pages, the folder and the failure log msg_dump.txt\n"
    "            (the ping history stays: see 'pingtide-cli history')\n",
    RunResults,
    {},
    {"--clear"},
});

}  // namespace
}  // namespace pingtide::cli
