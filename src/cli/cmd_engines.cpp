// pingtide-cli engines: list, add, remove and test the blog search engines.
#include <algorithm>
#include <iostream>

#include "cli/Command.h"
#include "core/app/BlogList.h"
#include "core/app/ListLock.h"
#include "core/net/EngineTest.h"

namespace pingtide::cli {

namespace {

const char* kEnginesUsage =
    "Usage: pingtide-cli engines list\n"
    "       pingtide-cli engines add URL [--no-test]\n"
    "       pingtide-cli engines remove URL\n"
    "       pingtide-cli engines test URL\n\n"
    "list    prints the XML-RPC URL of each engine, in ping order.\n"
    "add     adds an engine at the end of the list. \"http://\" goes in front of\n"
    "        a URL that does not begin with \"http\". An engine that the list\n"
    "        already holds (a listed URL begins with URL, letter case ignored)\n"
    "        is refused. The engine is first sent a test ping and is added\n"
    "        only when it answers like an XML-RPC server; --no-test skips that.\n"
    "test    sends the test ping and prints the outcome and the engine's own\n"
    "        text; it succeeds only when the engine accepted the ping.\n"
    "remove  removes every engine whose URL is exactly URL.\n\n"
    "Exit status: 0 done, 1 refused or failed, 2 bad usage.\n";

// The outcome of the test ping and the engine's own text, on one line.
std::string OutcomeLine(const EngineTestResult& result) {
    std::string line = OutcomeWord(result.verdict.outcome);
    if (!result.verdict.text.empty()) line += ": " + result.verdict.text;
    return line;
}

// Prints the test's outcome; true when the engine is valid (it answered like
// an XML-RPC server, whether or not it took the test ping).
bool ReportTest(const EngineTestResult& result) {
    if (!result.reached) {
        Fail(EngineTestFailureText(result));
        return false;
    }
    if (!result.valid) {
        // A failed test is an error: it goes where errors go. The reply is
        // shown as a short excerpt, not a page of markup.
        const std::string advice = kInvalidEngineMessage;
        Fail(result.host + ": " + OutcomeLine(result) + "\n" + advice.substr(0, advice.find("\n\n")));
        return false;
    }
    if (result.verdict.outcome == PingOutcome::Accepted) std::cout << kValidEngineMessage << "\n";
    std::cout << result.host << ": " << OutcomeLine(result) << "\n";
    return true;
}

int ListEngines(const Context& ctx) {
    for (const auto& url : LoadPingSites(ctx.programDir)) std::cout << url << "\n";
    return kExitOk;
}

int AddEngine(const Context& ctx, std::string url, bool test) {
    if (!ValidateEngineUrl(url)) return Fail(kEnterEngineUrlMessage);
    std::vector<std::string> engines = LoadPingSites(ctx.programDir);
    if (int at = FindDuplicateEngine(engines, url); at >= 0) {
        return Fail("The blog search engine " + url + " already exists in the list.\nIt is listed as " + engines[at]);
    }
    if (test && !ReportTest(TestEngine(ctx.programDir, url))) return kExitFailed;
    // Read again under the lock: another program may have changed the list
    // since (and during the test ping).
    ListLock lock(ctx.programDir, kPingSitesFile);
    engines = LoadPingSites(ctx.programDir);
    if (int at = FindDuplicateEngine(engines, url); at >= 0) {
        return Fail("The blog search engine " + url + " already exists in the list.\nIt is listed as " + engines[at]);
    }
    engines.push_back(url);
    std::string why;
    if (!SavePingSites(ctx.programDir, engines, &why)) return Fail(PingSitesNotWrittenMessage(ctx.programDir, why));
    std::cout << "Added " << url << "\n";
    return kExitOk;
}

int RemoveEngine(const Context& ctx, const std::string& url) {
    ListLock lock(ctx.programDir, kPingSitesFile);
    std::vector<std::string> engines = LoadPingSites(ctx.programDir);
    auto kept = std::remove(engines.begin(), engines.end(), url);
    auto removed = std::distance(kept, engines.end());
    if (removed == 0) return Fail("no engine has the URL " + url);
    engines.erase(kept, engines.end());
    std::string why;
    if (!SavePingSites(ctx.programDir, engines, &why)) return Fail(PingSitesNotWrittenMessage(ctx.programDir, why));
    std::cout << "Removed " << url << "\n";
    return kExitOk;
}

int TestOne(const Context& ctx, std::string url) {
    if (!ValidateEngineUrl(url)) return Fail(kEnterEngineUrlMessage);
    const EngineTestResult result = TestEngine(ctx.programDir, url);
    if (!ReportTest(result)) return kExitFailed;
    // An engine that refused the test ping, or answered with a fault, would
    // not take the user's pings either.
    return result.verdict.outcome == PingOutcome::Accepted ? kExitOk : kExitFailed;
}

int RunEngines(Context& ctx, const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("engines", "engines needs list, add, remove or test");
    const std::string& action = args[0];
    if (action == "list") {
        if (args.size() != 1) return UsageError("engines", "engines list takes no arguments");
        return ListEngines(ctx);
    }
    if (action == "add") {
        std::vector<std::string> rest(args.begin() + 1, args.end());
        bool test = true;
        if (auto it = std::find(rest.begin(), rest.end(), "--no-test"); it != rest.end()) {
            test = false;
            rest.erase(it);
        }
        if (rest.size() != 1) return UsageError("engines", "engines add needs one URL");
        return AddEngine(ctx, rest[0], test);
    }
    if (action == "remove") {
        if (args.size() != 2) return UsageError("engines", "engines remove needs one URL");
        return RemoveEngine(ctx, args[1]);
    }
    if (action == "test") {
        if (args.size() != 2) return UsageError("engines", "engines test needs one URL");
        return TestOne(ctx, args[1]);
    }
    return UsageError("engines", "unknown action '" + action + "'");
}

CommandRegistration registration(
    {"engines", "list, add, remove or test blog search engines", kEnginesUsage, RunEngines, {}, {"--no-test"}});

}  // namespace

}  // namespace pingtide::cli
