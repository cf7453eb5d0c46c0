// pingtide-cli engines: list, add, remove and test the blog search engines.
#include <algorithm>
#include <iostream>

#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "core/app/BlogList.h"
#include "core/app/EngineList.h"
#include "core/app/ListLock.h"
#include "core/net/EngineTest.h"

namespace pingtide::cli {

namespace {

// Handles the engines command over the lines of pingsites.txt. RunEngines takes --kind out of the
// arguments, picks the action by its first word and hands the rest to ListEngines, AddEngine,
// RemoveEngine or TestOne. Adding and testing share RunTest, which sends a test ping to XML-RPC
// engines and a plain HTTP request to the other kinds. Its return value says whether the engine is
// usable, while its accepted output says whether the engine took the ping; add goes by the first,
// test needs both. Changes to the list are made under a lock, since other programs may write it
// too.
const char* kEnginesUsage =
    "Usage: pingtide-cli engines list [--json]\n"
    "       pingtide-cli engines add [--kind KIND] URL [--no-test]\n"
    "       pingtide-cli engines remove URL\n"
    "       pingtide-cli engines test [--kind KIND] URL\n\n"
    "Each line of pingsites.txt is an engine, in ping order: a URL alone is an\n"
    "XML-RPC engine (weblogUpdates.ping); \"KIND URL\" is an engine of kind\n"
    "extended (weblogUpdates.extendedPing with the blog's feed), indexnow (the\n"
    "blogs' URLs to an IndexNow endpoint, see 'pingtide-cli help indexnow') or\n"
    "websub (each blog's feed published to a hub). A line of any other kind is\n"
    "kept, named by the run and not pinged.\n\n"
    "list    prints the lines as the file holds them; --json prints one object\n"
    "        per engine, with its kind and url.\n"
    "add     adds an engine at the end of the list. KIND is xmlrpc (the default,\n"
    "        written as the URL alone), extended, indexnow or websub.\n"
    "        \"http://\" goes in front of a URL that does not begin with \"http\".\n"
    "        An engine that the list already holds (a listed URL begins with\n"
    "        URL, letter case ignored, whatever its kind) is refused. The engine\n"
    "        is first tested and is added only when the test passes; --no-test\n"
    "        skips that.\n"
    "test    xmlrpc and extended: sends the test ping and prints the outcome and\n"
    "        the engine's own text; it succeeds only when the engine accepted\n"
    "        the ping. indexnow and websub: the URL must answer HTTP at all.\n"
    "remove  removes every engine whose line, or its URL part, is exactly URL.\n\n"
    "Exit status: 0 done, 1 refused or failed, 2 bad usage.\n";

// The outcome of the test ping and the engine's own text, on one line.
std::string OutcomeLine(const EngineTestResult& result) {
    std::string line = OutcomeWord(result.verdict.outcome);
    // The engine's text may be empty, and then the outcome word stands alone without a colon.
    if (!result.verdict.text.empty()) line += ": " + result.verdict.text;
    return line;
}

// Prints the test's outcome; true when the engine is valid (it answered like
// an XML-RPC server, whether or not it took the test ping).
bool ReportTest(const EngineTestResult& result) {
    // The checks go from no connection, to a reply that is not from a valid engine, to a valid
    // one. A valid engine that refused the ping still gives true, so a caller that needs
    // acceptance must look at the outcome itself.
    if (!result.reached) {
        Fail(EngineTestFailureText(result));
        return false;
    }
    if (!result.valid) {
        // A failed test is an error: it goes where errors go. The reply is
        // shown as a short excerpt, not a page of markup.
        const std::string advice = kInvalidEngineMessage;
        // The advice is cut at its first blank line. If it has none, find gives npos and substr
        // keeps the whole text.
        Fail(result.host + ": " + OutcomeLine(result) + "\n" + advice.substr(0, advice.find("\n\n")));
        return false;
    }
    if (result.verdict.outcome == PingOutcome::Accepted) std::cout << kValidEngineMessage << "\n";
    std::cout << result.host << ": " << OutcomeLine(result) << "\n";
    return true;
}

int ListEngines(const Context& ctx, bool json) {
    for (const EngineLine& engine : LoadEngines(ctx.programDir)) {
        if (!json) {
            std::cout << engine.line << "\n";
            continue;
        }
        nlohmann::ordered_json object;
        // A kind this program does not know is shown by the word in the line itself, so the user
        // can recognise the line in the file.
        object["kind"] = engine.kind == EngineKind::Unknown ? engine.kindWord : KindName(engine.kind);
        object["url"] = engine.url;
        // An indent of -1 keeps the object on one line. The replace handler puts a substitute
        // character for bytes that are not valid UTF-8, where the default handler would throw and
        // end the listing.
        std::cout << object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    }
    return kExitOk;
}

// indexnow and websub: the URL answers HTTP, whatever the status.
bool ReportHttpTest(const std::string& url) {
    const HttpEngineTestResult answer = TestHttpEngine(url);
    // Status 0 stands for no HTTP answer. Any other status passes, so a 404 from a hub still
    // counts as reachable.
    if (answer.status == 0) {
        Fail(HttpEngineUnreachedText(answer));
        return false;
    }
    std::cout << answer.host << ": answered HTTP status " << answer.status << "\n";
    return true;
}

bool RunTest(const Context& ctx, EngineKind kind, const std::string& url, bool* accepted) {
    if (kind == EngineKind::IndexNow || kind == EngineKind::WebSub) {
        *accepted = ReportHttpTest(url);
        // These kinds get no test ping that could be refused, so reached and accepted are the same
        // answer here.
        return *accepted;
    }
    const EngineTestResult result = TestEngine(ctx.programDir, url);
    *accepted = result.verdict.outcome == PingOutcome::Accepted;
    return ReportTest(result);
}

int AddEngine(const Context& ctx, EngineKind kind, const std::string& typed, bool test) {
    NewEngineCheck check = CheckNewEngine(LoadEngines(ctx.programDir), kind, typed);
    // This first check runs without the lock, so that a duplicate or a bad URL is refused before
    // any time goes into a network test.
    if (check.status != NewEngineCheck::Status::Ok) return Fail(check.message);
    bool accepted = false;
    // The accepted value is not looked at: an engine that is valid but refused the test ping is
    // still added.
    if (test && !RunTest(ctx, kind, check.url, &accepted)) return kExitFailed;
    // Checked again under the lock: another program may have changed the list
    // since (and during the test).
    std::string why;
    if (!AppendEngine(ctx.programDir, kind, typed, &check, &why)) {
        // A failed append has two causes. If the renewed check is no longer Ok, its message
        // explains the refusal; otherwise the file could not be written and why holds the reason.
        if (check.status != NewEngineCheck::Status::Ok) return Fail(check.message);
        return Fail(PingSitesNotWrittenMessage(ctx.programDir, why));
    }
    std::cout << "Added " << check.line << "\n";
    return kExitOk;
}

int RemoveEngine(const Context& ctx, const std::string& url) {
    // Taken before the load and held past the save. If it covered the save alone, a line that
    // another program added in between would be overwritten.
    ListLock lock(ctx.programDir, kPingSitesFile);
    std::vector<std::string> engines = LoadPingSites(ctx.programDir);
    // A line of any kind goes when it, or its URL part, is URL.
    auto kept = std::remove_if(engines.begin(), engines.end(), [&](const std::string& line) {
        return line == url || ParseEngineLine(line).url == url;
    });
    auto removed = std::distance(kept, engines.end());
    // With no match the function returns before the save, so the file is not rewritten.
    if (removed == 0) return Fail("no engine has the URL " + url);
    engines.erase(kept, engines.end());
    std::string why;
    if (!SavePingSites(ctx.programDir, engines, &why)) return Fail(PingSitesNotWrittenMessage(ctx.programDir, why));
    std::cout << "Removed " << url << "\n";
    return kExitOk;
}

int TestOne(const Context& ctx, EngineKind kind, std::string url) {
    if (!ValidateEngineUrl(url)) return Fail(kEnterEngineUrlMessage);
    bool accepted = false;
    if (!RunTest(ctx, kind, url, &accepted)) return kExitFailed;
    // An engine that refused the test ping, or answered with a fault, would
    // not take the user's pings either.
    return accepted ? kExitOk : kExitFailed;
}

// Takes "--kind KIND" out of args; none when KIND is no kind.
std::optional<EngineKind> TakeKind(std::vector<std::string>& args) {
    // Without --kind the engine is XML-RPC. If the option is repeated, the last one wins, though a
    // bad name in any of them fails the call.
    EngineKind kind = EngineKind::XmlRpc;
    for (auto it = args.begin(); it != args.end();) {
        if (*it != "--kind") {
            ++it;
            continue;
        }
        if (it + 1 == args.end()) return std::nullopt;
        const std::optional<EngineKind> named = KindFromName(*(it + 1));
        if (!named) return std::nullopt;
        kind = *named;
        // Removes the option and its value together; erase returns the element after them, so the
        // loop must not advance here. From "--kind indexnow URL" only URL is left, which lets the
        // callers simply count what remains.
        it = args.erase(it, it + 2);
    }
    return kind;
}

int RunEngines(Context& ctx, const std::vector<std::string>& args) {
    if (args.empty()) return UsageError("engines", "engines needs list, add, remove or test");
    const std::string action = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Runs before the action is looked at, so a bad kind is reported even when the action is
    // unknown as well.
    const std::optional<EngineKind> kind = TakeKind(rest);
    if (!kind) return UsageError("engines", "--kind takes xmlrpc, extended, indexnow or websub");
    if (*kind != EngineKind::XmlRpc && action != "add" && action != "test")
        return UsageError("engines", "--kind goes with add and test");
    if (action == "list") {
        bool json = false;
        if (auto it = std::find(rest.begin(), rest.end(), "--json"); it != rest.end()) {
            json = true;
            // One --json is removed. A second one stays in rest and is refused as an extra
            // argument, as is a repeated --no-test under add.
            rest.erase(it);
        }
        if (!rest.empty()) return UsageError("engines", "engines list takes no arguments but --json");
        return ListEngines(ctx, json);
    }
    if (action == "add") {
        bool test = true;
        if (auto it = std::find(rest.begin(), rest.end(), "--no-test"); it != rest.end()) {
            test = false;
            rest.erase(it);
        }
        if (rest.size() != 1) return UsageError("engines", "engines add needs one URL");
        return AddEngine(ctx, *kind, rest[0], test);
    }
    if (action == "remove") {
        if (rest.size() != 1) return UsageError("engines", "engines remove needs one URL");
        return RemoveEngine(ctx, rest[0]);
    }
    if (action == "test") {
        if (rest.size() != 1) return UsageError("engines", "engines test needs one URL");
        return TestOne(ctx, *kind, rest[0]);
    }
    return UsageError("engines", "unknown action '" + action + "'");
}

// A namespace-scope object, so its constructor runs during static initialization without a call
// from here. The unnamed namespace lets other command files use the same variable name. The option
// that takes a value is listed apart from the plain flags.
CommandRegistration registration({"engines",
                                  "list, add, remove or test blog search engines",
                                  kEnginesUsage,
                                  RunEngines,
                                  {"--kind"},
                                  {"--no-test", "--json"}});

}  // namespace

}  // namespace pingtide::cli
