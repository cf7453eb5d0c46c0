// The test ping that admits an engine, the URL rules, and `engines` of pingtide-cli.
#include <gtest/gtest.h>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/net/EngineTest.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

// The engine the tests share, with no record left by earlier tests; the
// misbehaving server is shared too (SharedPeer("hostile_server.py")), its
// way picked by the path.
PeerProcess& Engine() {
    // Call this before the pings that are to be counted: a second call in the same test would drop
    // the lines recorded so far.
    PeerProcess& engine = SharedPeer("xmlrpc_engine.py");
    engine.ForgetLines();
    return engine;
}

}  // namespace

// ---- the test ping ----

struct EngineCase {
    const char* script;  // a peer shared by the tests
    const char* path;
    // Whether the answer counts as XML-RPC, not whether the ping was accepted: a refusal and a
    // fault are both valid.
    bool valid;
    const char* inReply;  // a piece of the reply to show
};

TEST(TestEngine, ValidOnlyForXmlRpcAnswers) {
    // /refuse and /fault turn the ping down but do so in XML-RPC, so they prove an engine. The
    // rubhub reply has HTML in front of its XML declaration and still passes, so a check that
    // wanted "<?xml" at the very start would break it.
    const EngineCase cases[] = {
        {"xmlrpc_engine.py", "/RPC2", true, "Thanks for the ping."},
        {"xmlrpc_engine.py", "/refuse", true, "Blog not allowed"},
        {"xmlrpc_engine.py", "/fault", true, "No such blog"},
        {"xmlrpc_engine.py", "/rubhub/RPC2", true, "<h2>Thank you for adding your RSS feed.</h2><BR><?xml"},
        // An error page with an XML declaration is no engine.
        {"hostile_server.py", "/404html/RPC2", false, "<title>404 Not Found</title>"},
        {"hostile_server.py", "/nolength/RPC2", false, "<reply>no length given</reply>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + c.path);
        PeerProcess& peer = SharedPeer(c.script);
        ASSERT_GT(peer.Port(), 0);
        TempDir home;
        EngineTestResult result = TestEngine(home.Path(), peer.BaseUrl() + c.path);
        EXPECT_EQ(result.valid, c.valid);
        // reached says that something answered, so it is true for the invalid rows as well. It is
        // what separates a wrong server from one that could not be connected to.
        EXPECT_TRUE(result.reached);
        if (!c.valid) {
            // For a server that did answer, the failure text is the fixed message followed by the
            // reply as it is shown.
            EXPECT_EQ(EngineTestFailureText(result), kInvalidEngineMessage + result.reply);
        }
        EXPECT_NE(result.reply.find(c.inReply), std::string::npos) << result.reply;
        EXPECT_EQ(result.reply.find('\n'), std::string::npos);  // lines are joined
        // A ping that got an answer leaves test.html and no msg_dump.txt, even when the answer is
        // invalid. UnreachableEngineIsInvalid expects both files.
        EXPECT_TRUE(FileExists(home.File("test.html")));
        EXPECT_FALSE(FileExists(home.File("msg_dump.txt")));
    }
}

TEST(TestEngine, SendsTheTestBlog) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir home;
    TestEngine(home.Path(), engine.BaseUrl() + "/RPC2");
    auto lines = engine.Lines();
    ASSERT_EQ(lines.size(), 1u);
    // The name and URL come from the test ping itself: nothing is put into home beforehand, so no
    // blog of the user's is sent.
    EXPECT_NE(lines[0].find("\"params\": [\"Test\", \"http://www.example.com/\"]"), std::string::npos) << lines[0];
}

TEST(TestEngine, UnreachableEngineIsInvalid) {
    // Supplies a port where a connection is refused, so the test gets its error from the local
    // machine and needs no outside host.
    ClosedPort nobody;
    ASSERT_GT(nobody.Port(), 0);
    TempDir home;
    EngineTestResult result = TestEngine(home.Path(), nobody.BaseUrl() + "/RPC2");
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.reply, "");
    EXPECT_FALSE(result.exchange.completed);
    EXPECT_EQ(result.exchange.reason, "connection refused");
    EXPECT_FALSE(result.reached);
    // With reached false the text gives host, port and the reason from the exchange, in place of
    // the message about an invalid server.
    EXPECT_EQ(EngineTestFailureText(result),
              "Could not reach 127.0.0.1:" + std::to_string(nobody.Port()) + ": connection refused.");
    // test.html is written even without a reply; it then holds a single line end.
    EXPECT_EQ(ReadFileBytes(home.File("test.html")), "\r\n");
    EXPECT_TRUE(FileExists(home.File("msg_dump.txt")));
}

TEST(TestEngine, LongReplyIsShownCut) {
    PeerProcess& server = SharedPeer("hostile_server.py");
    ASSERT_GT(server.Port(), 0);
    TempDir home;
    EngineTestResult result = TestEngine(home.Path(), server.BaseUrl() + "/big6000/RPC2");
    EXPECT_FALSE(result.valid);
    // The reply is cut to 3000 characters. The check of the first 20 shows that the beginning is
    // kept and the end goes.
    EXPECT_EQ(result.reply.size(), 3000u);
    EXPECT_EQ(result.reply.substr(0, 20), "01234567890123456789");
}

// ---- the URL typed in ----

TEST(EngineUrl, ValidateTable) {
    struct Case {
        std::string in;
        bool ok;
        std::string out;
    };
    const Case cases[] = {
        {"", false, ""},
        {"ab", false, "ab"},
        {"abc", true, "http://abc"},
        {"rpc.example.com/ping", true, "http://rpc.example.com/ping"},
        {"HTTP://rpc.example.com/", true, "http://HTTP://rpc.example.com/"},
        {"http://rpc.example.com/", true, "http://rpc.example.com/"},
        {"https://rpc.example.com/", true, "https://rpc.example.com/"},
        {"httpfoo", true, "httpfoo"},
    };
    for (const auto& c : cases) {
        // ValidateEngineUrl changes its argument in place, so it gets a copy; c.in is still needed
        // for the failure message.
        std::string url = c.in;
        EXPECT_EQ(ValidateEngineUrl(url), c.ok) << c.in;
        EXPECT_EQ(url, c.out) << c.in;
    }
}

TEST(EngineUrl, DuplicateTable) {
    // The order matters: the longer /ping/long entry stands at 1, before the exact /ping entry at
    // 2. Looking up ".../ping" must give 1, which tells a search for the first match from one that
    // prefers an exact match.
    const std::vector<std::string> list = {"http://rpc.one.example/RPC2", "http://rpc.two.example/ping/long",
                                           "http://rpc.two.example/ping"};
    const std::pair<std::string, int> cases[] = {
        {"http://rpc.one.example/RPC2", 0},       {"HTTP://RPC.ONE.example/rpc2", 0},  // letter case ignored
        {"http://rpc.two.example/ping", 1},        // beginning of a longer entry: the first one counts
        {"http://rpc.one.example/RPC2/more", -1},  // longer than any entry
        {"http://rpc.three.example/", -1},        {"http://rpc.one", 0},
    };
    for (const auto& [url, index] : cases) EXPECT_EQ(FindDuplicateEngine(list, url), index) << url;
    EXPECT_EQ(FindDuplicateEngine({}, "http://x.example/"), -1);
}

// ---- pingtide-cli engines ----

namespace {

// Runs the program as a process of its own with PINGTIDE_HOME set to the test's directory, so the
// pingsites.txt written there is the list it works on.
CliRun RunCli(const TempDir& home, const std::vector<std::string>& args) {
    return RunCliProcess(args, {{"PINGTIDE_HOME", home.Path()}});
}

// The list most tests below start from: two engines, so a successful add makes three. Comparing
// the file with these bytes shows that a command left it untouched.
const std::string kListed = "http://rpc.one.example/RPC2\r\nhttp://rpc.two.example/ping\r\n";

}  // namespace

TEST(EnginesCommand, ListAndRemove) {
    TempDir home;
    WriteFileBytes(home.File("pingsites.txt"), kListed);
    CliRun list = RunCli(home, {"engines", "list"});
    EXPECT_EQ(list.code, 0) << list.err;
    // The file has CRLF line ends, but the listing is printed with a plain "\n" after each URL.
    EXPECT_EQ(list.out, "http://rpc.one.example/RPC2\nhttp://rpc.two.example/ping\n");

    // Removing needs the whole URL. This one is the beginning of a listed entry, which would make
    // it a duplicate for add, but here it matches nothing and the list stays as it was.
    CliRun absent = RunCli(home, {"engines", "remove", "http://rpc.one.example/"});
    EXPECT_EQ(absent.code, 1);
    EXPECT_NE(absent.err.find("no engine has the URL http://rpc.one.example/"), std::string::npos) << absent.err;
    EXPECT_EQ(ReadFileBytes(home.File("pingsites.txt")), kListed);

    CliRun removed = RunCli(home, {"engines", "remove", "http://rpc.one.example/RPC2"});
    EXPECT_EQ(removed.code, 0) << removed.err;
    EXPECT_EQ(LoadPingSites(home.Path()), std::vector<std::string>{"http://rpc.two.example/ping"});
}

TEST(EnginesCommand, AddRefusesDuplicatesAndShortUrls) {
    TempDir home;
    WriteFileBytes(home.File("pingsites.txt"), kListed);
    // Three ways to be a duplicate: other letter case, the beginning of an entry, and a missing
    // scheme, which is put in front before the comparison. No peer runs in this test, so --no-test
    // keeps the outcome from depending on a ping.
    for (const char* url : {"http://RPC.ONE.example/rpc2", "http://rpc.two.example/pi", "rpc.two.example/ping"}) {
        CliRun run = RunCli(home, {"engines", "add", url, "--no-test"});
        EXPECT_EQ(run.code, 1) << url;
        EXPECT_NE(run.err.find(" already exists in the list."), std::string::npos) << run.err;
    }
    // No --no-test here: the URL is refused for its length, and the message is about the URL and
    // not about a server that did not answer.
    CliRun tooShort = RunCli(home, {"engines", "add", "ab"});
    EXPECT_EQ(tooShort.code, 1);
    EXPECT_NE(tooShort.err.find("Please enter a URL to a blog search engine XML-RPC interface."), std::string::npos);
    EXPECT_EQ(ReadFileBytes(home.File("pingsites.txt")), kListed);

    // An existing entry that is only the beginning of the new URL is no duplicate.
    CliRun longer = RunCli(home, {"engines", "add", "rpc.two.example/ping/v2", "--no-test"});
    EXPECT_EQ(longer.code, 0) << longer.err;
    // back() also checks the place: a new engine goes to the end of the list.
    EXPECT_EQ(LoadPingSites(home.Path()).back(), "http://rpc.two.example/ping/v2");
}

TEST(EnginesCommand, AddRunsTheTestFirst) {
    PeerProcess& engine = Engine();
    PeerProcess& errorPage = SharedPeer("hostile_server.py");
    ASSERT_GT(engine.Port(), 0);
    ASSERT_GT(errorPage.Port(), 0);
    TempDir home;
    WriteFileBytes(home.File("pingsites.txt"), kListed);

    // The server answers, but with an error page, so the test ping fails and the URL is not
    // listed. Everything about it goes to stderr, the HTTP status and the start of the page
    // included.
    CliRun refused = RunCli(home, {"engines", "add", errorPage.BaseUrl() + "/404html/RPC2"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_NE(refused.err.find("This does not appear to be valid XML-RPC server to ping."), std::string::npos);
    EXPECT_NE(refused.err.find(": HTTP error: status 404 - <?xml version"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(ReadFileBytes(home.File("pingsites.txt")), kListed);

    // Without the scheme: "http://" goes in front, and that is what is listed.
    std::string bare = "127.0.0.1:" + std::to_string(engine.Port()) + "/RPC2";
    CliRun added = RunCli(home, {"engines", "add", bare});
    EXPECT_EQ(added.code, 0) << added.out << added.err;
    EXPECT_NE(added.out.find("Congratulations! This is a valid blog search engine to ping!"), std::string::npos);
    auto engines = LoadPingSites(home.Path());
    ASSERT_EQ(engines.size(), 3u);
    EXPECT_EQ(engines[2], "http://" + bare);
    // One ping in all: add sends the test ping and no second one after listing the engine. The
    // refused attempt went to the other server and does not count here.
    EXPECT_EQ(engine.Lines().size(), 1u);
}

// The outcome of the test ping and the engine's own text, never a
// congratulation for a refusal; errors on stderr with the program's name.
TEST(EnginesCommand, TestAndAddPrintTheOutcomeAndTheEnginesText) {
    PeerProcess& engine = Engine();
    PeerProcess& hostile = SharedPeer("hostile_server.py");
    ASSERT_GT(engine.Port(), 0);
    ASSERT_GT(hostile.Port(), 0);
    const std::string host = "127.0.0.1:" + std::to_string(engine.Port());
    const std::string hostileHost = "127.0.0.1:" + std::to_string(hostile.Port());
    // Twenty rounds give exactly 200 characters, the length of the excerpt the program prints
    // before "...". That is far less than the 3000 that TestEngine keeps of a reply.
    std::string digits;  // what the server sends, 0-9 over and over
    while (digits.size() < 200) digits += "0123456789";
    struct Case {
        std::string url;
        // Kept apart from added because the two commands judge differently: a refusal or a fault
        // makes test exit with 1, while add still lists the engine and exits with 0.
        int testCode;         // of engines test
        bool added;           // by engines add
        std::string outLine;  // the outcome line on stdout ("" when none)
        std::string errLine;  // the first line on stderr ("" when none)
        bool congratulated;
    };
    const Case cases[] = {
        {engine.BaseUrl() + "/RPC2", 0, true, host + ": accepted: Thanks for the ping.", "", true},
        {engine.BaseUrl() + "/refuse", 1, true, host + ": refused: Blog not allowed", "", false},
        {engine.BaseUrl() + "/fault", 1, true, host + ": fault: No such blog (faultCode 32)", "", false},
        // Not XML-RPC: a short excerpt of what came back, not the whole reply.
        {hostile.BaseUrl() + "/big6000/RPC2", 1, false, "",
         "pingtide-cli: " + hostileHost + ": unrecognised reply: " + digits.substr(0, 200) + "...", false},
        {hostile.BaseUrl() + "/noflerror/RPC2", 1, false, "",
         "pingtide-cli: " + hostileHost + ": unrecognised reply: Ping rejected: spam", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        TempDir home;
        WriteFileBytes(home.File("pingsites.txt"), kListed);
        // test runs before add on the same home, so it must leave the list alone. Had it listed
        // the URL, the add that follows would meet a duplicate and fail.
        for (const char* action : {"test", "add"}) {
            SCOPED_TRACE(action);
            const bool adding = std::string(action) == "add";
            CliRun run = RunCli(home, {"engines", action, c.url});
            EXPECT_EQ(run.code, adding ? (c.added ? 0 : 1) : c.testCode) << run.out << run.err;
            EXPECT_EQ(run.out.find("Congratulations!") != std::string::npos, c.congratulated) << run.out;
            if (c.outLine.empty()) {
                EXPECT_EQ(run.out, "");
            } else {
                // The outcome is searched for, as a congratulation may be printed along with it.
                // The added "\n" makes sure that nothing follows the engine's text on its line.
                EXPECT_NE(run.out.find(c.outLine + "\n"), std::string::npos) << run.out;
            }
            // A refusal or a fault is a result and not an error: it goes to stdout, and stderr
            // stays empty even though test exits with 1.
            if (c.errLine.empty()) {
                EXPECT_EQ(run.err, "");
            } else {
                // The first line names the host and the excerpt; the general message about an
                // invalid server must start the line after it.
                EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.errLine);
                EXPECT_NE(run.err.find("\nThis does not appear to be valid XML-RPC server"), std::string::npos);
            }
            if (adding) {
                // The list starts with two engines, so three means the new one was written and two
                // means nothing was.
                EXPECT_EQ(LoadPingSites(home.Path()).size(), c.added ? 3u : 2u);
            }
        }
    }
}

TEST(EnginesCommand, UnreachableEngineIsAnError) {
    ClosedPort nobody;
    ASSERT_GT(nobody.Port(), 0);
    TempDir home;
    WriteFileBytes(home.File("pingsites.txt"), kListed);

    // Nothing answered: the reason, not a verdict on the server, and on stderr.
    CliRun failed = RunCli(home, {"engines", "test", nobody.BaseUrl() + "/RPC2"});
    EXPECT_EQ(failed.code, 1);
    EXPECT_EQ(failed.out, "");
    // The whole of stderr is compared, so the message about an invalid XML-RPC server must not
    // follow the reason.
    EXPECT_EQ(failed.err,
              "pingtide-cli: Could not reach 127.0.0.1:" + std::to_string(nobody.Port()) + ": connection refused.\n");

    // Without --no-test the ping comes first, so an engine that is down cannot be added even
    // though its URL breaks no rule.
    CliRun notAdded = RunCli(home, {"engines", "add", nobody.BaseUrl() + "/RPC2"});
    EXPECT_EQ(notAdded.code, 1);
    EXPECT_NE(notAdded.err.find("pingtide-cli: Could not reach 127.0.0.1:"), std::string::npos) << notAdded.err;
    EXPECT_EQ(ReadFileBytes(home.File("pingsites.txt")), kListed);  // testing changes no list
}

TEST(EnginesCommand, Usage) {
    TempDir home;
    WriteFileBytes(home.File("pingsites.txt"), kListed);
    // Wrong usage exits with 2, apart from the 1 of a command that was understood but failed.
    // {"add", "a", "b"} shows the order: "a" is too short for a URL, which alone would give 1, but
    // the surplus argument is noticed first.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"engines"}, 2},
        {{"engines", "frobnicate"}, 2},
        {{"engines", "add"}, 2},
        {{"engines", "add", "a", "b"}, 2},
        {{"engines", "remove"}, 2},
        {{"engines", "test"}, 2},
        {{"engines", "list", "extra"}, 2},
        {{"engines", "--help"}, 0},
    };
    for (const auto& [args, code] : cases) {
        CliRun run = RunCli(home, args);
        EXPECT_EQ(run.code, code) << args.back();
    }
    // Help that was asked for goes to stdout, in line with its exit code of 0.
    EXPECT_NE(RunCli(home, {"engines", "--help"}).out.find("Usage: pingtide-cli engines list"), std::string::npos);
    // None of the calls above, right or wrong, may have touched the list.
    EXPECT_EQ(ReadFileBytes(home.File("pingsites.txt")), kListed);
}
