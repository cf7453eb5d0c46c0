// The ping transport against engines and misbehaving servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <algorithm>
#include <unistd.h>

#include "PeerProcess.h"
#include "TestCert.h"
#include "core/net/CurlErrors.h"
#include "core/net/EngineTest.h"
#include "core/net/PingTransfers.h"
#include "core/net/PingSession.h"
#include "core/ping/PingMessage.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

// Decodes the JSON string value of "key" in one record line of the engine.
std::string JsonString(const std::string& line, const std::string& key) {
    // The match needs exactly one space after the colon, as the engine's records have it. A key
    // that is absent comes back as a readable marker text, so a failed comparison names the key.
    std::string marker = "\"" + key + "\": \"";
    std::size_t at = line.find(marker);
    if (at == std::string::npos) return "<missing " + key + ">";
    std::string out;
    for (std::size_t i = at + marker.size(); i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        // The character after a backslash is taken here and never reaches the quote test above, so
        // an escaped quote does not end the value.
        char e = line[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u':
                out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                i += 4;
                break;
            default: out += e; break;
        }
    }
    return "<unterminated " + key + ">";
}

std::vector<std::string> FileLines(const std::string& path) {
    std::istringstream in(ReadFileBytes(path));
    std::vector<std::string> lines;
    // The newline is dropped, a carriage return would stay, and a last line without a newline
    // still counts, so the sizes the tests check are numbers of log lines.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Keeps the texts in the order they were shown, empty ones included, so a test can tell a cleared
// status line from one that was never touched.
struct RecordingSink : IStatusSink {
    std::vector<std::string> texts;
    void ShowStatus(const std::string& text) override { texts.push_back(text); }
};

// The title and the URL hold characters that XML must escape (& < >), so a test that gets them
// back from the engine also proves the escaping.
const std::string kBody = BuildPingRequest("Tom & Jerry <news>", "http://blog.example.com/?a=1&b=2");

// Sets or, for a null value, removes an environment variable for the length of a scope, then puts
// back the earlier state. The transport under test has to be created and used inside that scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be good afterwards. The comma joins both assignments under the one condition.
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // m_had tells a variable that was set to an empty text from one that was not set at all;
        // the second must be removed again, not set to nothing.
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// The misbehaving server of every test here; the path picks its way.
PeerProcess& Hostile() { return SharedPeer("hostile_server.py"); }

// The engine of every plain-HTTP test, with no record left by earlier tests.
PeerProcess& Engine() {
    PeerProcess& engine = SharedPeer("xmlrpc_engine.py");
    // Tests expect exactly one record after one ping; requests left from an earlier test on the
    // shared engine would break that count.
    engine.ForgetLines();
    return engine;
}

// One ping through a transport of its own that logs into logDir.
PingResult PingOnce(const std::string& logDir, const std::string& url, const std::string& body = kBody,
                    IStatusSink* status = nullptr, const TransportLimits& limits = {}) {
    // The transport lives for this one call, so no connection is carried over from an earlier
    // ping, and the environment is the one the caller has set at this moment.
    CPingTransfers transport(logDir, limits);
    return transport.Ping({url, body}, status);
}

}  // namespace

// ---- status texts, no network ----

struct StatusCase {
    unsigned long code;
    std::string info;  // passed with its terminating zero when not empty
    // The expected return value of StatusText. Where it is false the text is not compared.
    bool shows;
    std::string text;
};

TEST(StatusText, TableOfCodes) {
    // Percent signs in a host name must come through as they are and not act as a format. Code 60
    // differs from 40 and 70: it shows an empty text, which clears the line, while the other two
    // show nothing and leave the line as it was. Codes without words of their own are shown by
    // number.
    const StatusCase cases[] = {
        {10, "engine.example.com", true, "Resolving name for engine.example.com"},
        {10, "100%sure%d.example", true, "Resolving name for 100%sure%d.example"},
        {11, "192.0.2.7", true, "Resolved name for 192.0.2.7"},
        {20, "", true, "Connecting to socket address "},
        {21, "", true, "Connected to socket address"},
        {30, "", true, "Sending request..."},
        {31, "", true, "Request sent"},
        {40, "", false, ""},
        {41, "", true, "Response received"},
        {50, "", true, "Closing the connection to the server"},
        {51, "", true, "Connection to the server closed"},
        {60, "", true, ""},
        {70, "", false, ""},
        {110, "", true, "Unknown status: 110"},
        {42, "", true, "Unknown status: 42"},
    };
    for (const auto& c : cases) {
        // The starting text makes the empty row count: code 60 expects "", which only holds if
        // StatusText really wrote to the string.
        std::string text = "unchanged";
        bool shows = CPingSession::StatusText(c.code, c.info.empty() ? nullptr : c.info.c_str(),
                                              c.info.empty() ? 0 : c.info.size() + 1, text);
        EXPECT_EQ(shows, c.shows) << c.code;
        if (c.shows) {
            EXPECT_EQ(text, c.text) << c.code;
        }
    }
}

TEST(StatusText, SessionShowsClearsAndKeeps) {
    RecordingSink sink;
    CPingSession session;
    session.OnStatusCallback(1, 30, nullptr, 0);  // no sink yet: consumed, nothing shown
    session.m_pStatusSink = &sink;
    session.OnStatusCallback(1, 31, nullptr, 0);
    session.OnStatusCallback(1, 40, nullptr, 0);
    session.OnStatusCallback(1, 70, nullptr, 0);
    session.OnStatusCallback(1, 60, nullptr, 0);
    // Four calls reach the sink but two texts arrive: 31 gives its words and 60 the empty text,
    // while 40 and 70 add nothing. The call made before the sink was set is not shown later
    // either.
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"Request sent", ""}));

    session.ShowStatus(std::string(600, 'h'));
    ASSERT_EQ(sink.texts.size(), 3u);
    // A shown text is limited to 511 characters, so 89 of the 600 are cut off.
    EXPECT_EQ(sink.texts.back(), std::string(511, 'h'));
}

// ---- the exchange as the engine sees it ----

TEST(Transport, RequestAsTheEngineRecordedIt) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    const PingResult done = PingOnce(dir.Path(), engine.BaseUrl() + "/RPC2?key=v&x=1");

    EXPECT_NE(done.exchange.reply.find("Thanks for the ping."), std::string::npos) << done.exchange.reply;
    EXPECT_TRUE(done.exchange.completed);
    EXPECT_EQ(done.exchange.httpStatus, 200);
    // The log file is made for failures; a ping that completes must not create it.
    EXPECT_FALSE(FileExists(dir.File("msg_dump.txt")));

    auto lines = engine.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& rec = lines[0];
    // The query string has to reach the engine unchanged as part of the request target.
    EXPECT_EQ(JsonString(rec, "method_line"), "POST /RPC2?key=v&x=1 HTTP/1.0");
    EXPECT_EQ(JsonString(rec, "body"), kBody);
    // The engine's own decoding gets the title and URL back intact.
    EXPECT_NE(rec.find("\"params\": [\"Tom & Jerry <news>\", \"http://blog.example.com/?a=1&b=2\"]"), std::string::npos)
        << rec;

    const std::string order[] = {
        "[\"User-Agent\", \"Microsoft Internet Explorer\"]",
        "[\"Accept-Language\", \"en-us\"]",
        "[\"Content-Type\", \"text/xml\"]",
        "[\"Connection\", \"keep-alive\"]",
        "[\"Content-Length\", \"" + std::to_string(kBody.size()) + "\"]",
    };
    // Walks through the record with the position of the previous header: each one must be found
    // further on than the last, which fixes their order and not just their presence.
    std::size_t last = 0;
    for (const auto& header : order) {
        std::size_t at = rec.find(header);
        ASSERT_NE(at, std::string::npos) << header << " in " << rec;
        EXPECT_GT(at, last) << header << " out of order in " << rec;
        last = at;
    }
    // Host is checked apart from the list, so its place among the other headers is left open.
    EXPECT_NE(rec.find("[\"Host\", \"127.0.0.1:" + std::to_string(engine.Port()) + "\"]"), std::string::npos);
    // libcurl can add an Expect header to a post by itself. The search covers the whole record, so
    // one sent under any value would be found.
    EXPECT_EQ(rec.find("Expect"), std::string::npos);
}

// The request names its content type (engines of other kinds post other
// bodies); the result carries the reply's headers that matter.
TEST(Transport, RequestContentTypeAndReplyHeaders) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    CPingTransfers transport(dir.Path());
    // The third member of the request is its content type; the pings that leave it out go as
    // text/xml.
    const PingResult posted = transport.Ping({engine.BaseUrl() + "/RPC2", kBody, "application/json"});
    EXPECT_TRUE(posted.exchange.completed) << posted.exchange.reason;
    EXPECT_EQ(posted.contentType, "text/xml");
    auto lines = engine.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("[\"Content-Type\", \"application/json\"]"), std::string::npos) << lines[0];
    // The given type must replace the default. A second Content-Type header left beside it would
    // show up here.
    EXPECT_EQ(lines[0].find("text/xml"), std::string::npos) << lines[0];

    // A 429 still counts as completed, since the exchange ran to its end; whether the engine
    // accepted the ping is a matter of httpStatus. The wait time is handed on as the text of the
    // header, not as a number.
    const PingResult throttled = transport.Ping({engine.BaseUrl() + "/throttle/120", kBody});
    EXPECT_TRUE(throttled.exchange.completed) << throttled.exchange.reason;
    EXPECT_EQ(throttled.exchange.httpStatus, 429);
    EXPECT_EQ(throttled.exchange.retryAfter, "120");
    EXPECT_EQ(throttled.contentType, "text/plain");
    EXPECT_EQ(throttled.exchange.reply, "Too many pings");
}

TEST(Transport, UrlWithoutSchemeGoesOverHttp) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    // The text before the first colon is an address here, not a scheme, and must be read as host
    // and port.
    const std::string result =
        PingOnce(dir.Path(), "127.0.0.1:" + std::to_string(engine.Port()) + "/ping/api").exchange.reply;
    EXPECT_NE(result.find("Thanks for the ping."), std::string::npos) << result;
    auto lines = engine.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(JsonString(lines[0], "path"), "/ping/api");
}

TEST(Transport, HttpsWithTrustedAndUntrustedCertificate) {
    TempDir certs;
    ASSERT_TRUE(MakeTestCertificate(certs.Path()));
    // This engine is started for the test alone, because its certificate lies in a temporary
    // folder that goes away with the test.
    PeerProcess engine("xmlrpc_engine.py", {"--tls", certs.Path()});
    ASSERT_TRUE(engine.Start());
    TempDir dir;
    {
        // Naming the test's own certificate as the CA bundle is what makes it trusted.
        ScopedEnv env("PINGTIDE_CA_BUNDLE", certs.File("cert.pem").c_str());
        const PingResult done = PingOnce(dir.Path(), engine.BaseUrl("https") + "/RPC2");
        EXPECT_NE(done.exchange.reply.find("Thanks for the ping."), std::string::npos) << done.exchange.reason;
    }
    {
        // A null value removes the variable, so the same server with the same certificate must now
        // be turned down.
        ScopedEnv env("PINGTIDE_CA_BUNDLE", nullptr);
        const PingResult done = PingOnce(dir.Path(), engine.BaseUrl("https") + "/RPC2");
        EXPECT_FALSE(done.exchange.completed);
        EXPECT_EQ(done.exchange.reason, "server certificate not trusted");
        // Both pings log into the same folder and one failure writes three lines, so three in all
        // also shows that the successful ping logged nothing.
        EXPECT_EQ(FileLines(dir.File("msg_dump.txt")).size(), 3u);
    }
}

TEST(Transport, UnreachableEngineIsLoggedAndFails) {
    ClosedPort nobody;
    ASSERT_GT(nobody.Port(), 0);
    TempDir dir;
    // Written without the scheme, as the log names the server: host and port only.
    std::string server = "127.0.0.1:" + std::to_string(nobody.Port());
    for (const char* path : {"/RPC2?x=1", "/second"}) {
        // The engine test writes the reply file of its ping.
        WriteFileBytes(dir.File(kTestReplyFile), "old contents");
        const EngineTestResult tested = TestEngine(dir.Path(), "http://" + server + path);
        // The old contents must be gone even though no reply came: an empty reply is written as
        // just its closing line end.
        EXPECT_EQ(ReadFileBytes(dir.File(kTestReplyFile)), "\r\n");
        EXPECT_FALSE(tested.exchange.completed);
        EXPECT_EQ(tested.exchange.reason, "connection refused");
    }
    auto log = FileLines(dir.File("msg_dump.txt"));
    // The log grows from one ping to the next. Two failures of three lines each make six: reason,
    // server and process of the first at 0 to 2, those of the second at 3 to 5.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_NE(log[0].find("connection refused"), std::string::npos) << log[0];
    EXPECT_EQ(log[1], "The server was " + server);
    EXPECT_EQ(log[2], "The process was /RPC2?x=1");
    EXPECT_EQ(log[4], "The server was " + server);
    EXPECT_EQ(log[5], "The process was /second");
}

TEST(Transport, UnresolvableAndUnsupportedUrlsFail) {
    TempDir dir;
    CPingTransfers transport(dir.Path());
    // A scheme the transport does not speak fails like any other ping, with a result and a log
    // entry, and the transport can be used again afterwards.
    const PingResult ftp = transport.Ping({"ftp://127.0.0.1/x", kBody});
    EXPECT_FALSE(ftp.exchange.completed);
    EXPECT_EQ(ftp.exchange.reason, "unsupported scheme");
    // The top-level name invalid is reserved and never resolves, so this needs no particular
    // network to fail.
    const PingResult unresolved = transport.Ping({"http://no-such-host.invalid/RPC2", kBody});
    EXPECT_FALSE(unresolved.exchange.completed);
    EXPECT_EQ(unresolved.exchange.reason, "could not resolve host");
    auto log = FileLines(dir.File("msg_dump.txt"));
    ASSERT_EQ(log.size(), 6u);
    // Index 4 is the server line of the second failure, which also shows that the refused ftp
    // address took up the first three lines.
    EXPECT_EQ(log[4], "The server was no-such-host.invalid");
}

// ---- replies as they come ----

struct ReplyCase {
    // The first path segment of the request, which picks how the server behaves; path follows it.
    // The row with 429 and /RPC2 asks for /429/RPC2.
    const char* mode;
    const char* path;  // appended to the server's base URL
    long status;
    std::string result;  // the reply text
    std::string file;    // reply file bytes
};

TEST(Transport, RepliesAreTakenAsTheyCome) {
    const std::string xhtml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>404 Not Found</title></head>\n"
        "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";
    // The reply text keeps its bare newlines, but the reply file has each turned into CR LF and
    // one more CR LF added at the end.
    std::string xhtmlCrLf;
    for (char c : xhtml) xhtmlCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // Ten digits written 600 times make 6000 characters. The repeating pattern would show a piece
    // that was lost, doubled or put in the wrong order.
    std::string digits;
    for (int i = 0; i < 600; ++i) digits += "0123456789";
    const std::string feed = "<html><body>Welcome to the directory. Add Your Feed here.</body></html>";
    // What is left of the feed page when everything before "Add Your Feed here." is dropped. This
    // happens where the URL contains search4rss in small letters; /Search4RSS keeps the whole
    // page.
    const std::string cut = "Add Your Feed here.</body></html>";
    // Put in front of the reply where the URL contains rubhub, even when the reply is empty. A URL
    // with both words, as in /rubhub/search4rss, gets the cut and no heading.
    const std::string heading = "<h2>Thank you for adding your RSS feed.</h2><BR>";

    const ReplyCase cases[] = {
        {"404html", "/RPC2", 404, xhtml, xhtmlCrLf + "\r\n"},
        {"429", "/RPC2", 429, "Slow down", "Slow down\r\n"},
        {"zerobyte", "/RPC2", 200, "before", "before\r\n"},
        {"big6000", "/RPC2", 200, digits, digits + "\r\n"},
        {"nolength", "/RPC2", 200, "<reply>no length given</reply>", "<reply>no length given</reply>\r\n"},
        {"addfeed", "/search4rss/ping", 200, cut, cut + "\r\n"},
        {"addfeed", "/rubhub/search4rss", 200, cut, cut + "\r\n"},
        {"addfeed", "/Search4RSS", 200, feed, feed + "\r\n"},
        {"addfeed", "/rubhub", 200, heading + feed, heading + feed + "\r\n"},
        {"empty", "/rubhub", 200, heading, heading + "\r\n"},
        {"empty", "/search4rss", 200, "", "\r\n"},
    };
    PeerProcess& server = Hostile();
    ASSERT_GT(server.Port(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.path);
        TempDir dir;
        const EngineTestResult tested = TestEngine(dir.Path(), server.BaseUrl() + "/" + c.mode + c.path);
        EXPECT_EQ(tested.exchange.reply, c.result);
        EXPECT_EQ(ReadFileBytes(dir.File(kTestReplyFile)), c.file);
        // This holds for the 404 and 429 rows too: an error status is an answer, so the exchange
        // is complete and nothing is logged.
        EXPECT_TRUE(tested.exchange.completed) << tested.exchange.reason;
        EXPECT_EQ(tested.exchange.httpStatus, c.status);
        EXPECT_FALSE(FileExists(dir.File("msg_dump.txt")));
    }
}

TEST(Transport, AtMostOneMebibyteOfAReplyIsKept) {
    PeerProcess& server = Hostile();
    ASSERT_GT(server.Port(), 0);
    TempDir dir;
    const EngineTestResult tested = TestEngine(dir.Path(), server.BaseUrl() + "/huge/RPC2");
    // The server has more to send than this; what goes beyond 1,048,576 bytes is dropped, and the
    // exchange still counts as completed.
    EXPECT_EQ(tested.exchange.reply, std::string(1024u * 1024u, 'x'));
    EXPECT_TRUE(tested.exchange.completed);
    // The two extra bytes are the CR LF that closes the file, which the limit does not count:
    // 1,048,578 in all.
    EXPECT_EQ(ReadFileBytes(dir.File(kTestReplyFile)).size(), 1024u * 1024u + 2);
}

TEST(Transport, ResetMidReplyKeepsWhatArrived) {
    PeerProcess& server = Hostile();
    ASSERT_GT(server.Port(), 0);
    TempDir dir;
    const EngineTestResult tested = TestEngine(dir.Path(), server.BaseUrl() + "/reset/RPC2");
    // Completed and reply are independent: a broken connection makes the ping fail, yet the text
    // that had come in is kept in the result and in the file.
    EXPECT_FALSE(tested.exchange.completed);
    EXPECT_EQ(tested.exchange.reply, "partial");
    EXPECT_EQ(ReadFileBytes(dir.File(kTestReplyFile)), "partial\r\n");
    auto log = FileLines(dir.File("msg_dump.txt"));
    ASSERT_EQ(log.size(), 3u);
    // A search that may match at position 0 alone is a test for a prefix: the log line has to
    // start with the reason, whatever follows it.
    EXPECT_EQ(log[0].rfind(tested.exchange.reason, 0), 0u) << log[0];
}

TEST(Transport, SilentServerEndsByTheIdleTimeOut) {
    PeerProcess& server = Hostile();
    ASSERT_GT(server.Port(), 0);
    TempDir dir;
    TransportLimits limits;
    // Only the idle limit is shortened. The overall limit keeps its default, so the time taken
    // shows which of the two ended the ping.
    limits.ping.idleSeconds = 1;
    auto start = std::chrono::steady_clock::now();
    const PingResult done = PingOnce(dir.Path(), server.BaseUrl() + "/hang/RPC2", kBody, nullptr, limits);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(done.exchange.completed);
    EXPECT_EQ(done.exchange.reason, "timed out");
    EXPECT_TRUE(done.serverDidNotAnswer);
    EXPECT_LT(took, std::chrono::seconds(limits.ping.totalMs / 1000));  // not the overall limit
    EXPECT_GE(took, std::chrono::seconds(limits.ping.idleSeconds));     // not before the idle time
    EXPECT_GE(done.duration, std::chrono::seconds(limits.ping.idleSeconds));
    // The measured time around the call also covers setting up the transport, so the ping's own
    // duration can be no longer than that.
    EXPECT_LE(done.duration, took);
    EXPECT_EQ(done.exchange.reply, "");
    EXPECT_EQ(FileLines(dir.File("msg_dump.txt")).size(), 3u);
}

TEST(Transport, ReplyFileThatCannotBeCreated) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    // The folder does not exist, so the reply file cannot be written. The ping must still bring
    // back its reply, and the folder must not be made on the way.
    const EngineTestResult tested = TestEngine(dir.File("missing"), engine.BaseUrl() + "/RPC2");
    EXPECT_NE(tested.exchange.reply.find("Thanks for the ping."), std::string::npos) << tested.exchange.reply;
    EXPECT_FALSE(FileExists(dir.File("missing")));
}

TEST(Transport, StagesOfARealExchange) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    RecordingSink sink;
    PingOnce(dir.Path(), engine.BaseUrl() + "/RPC2", kBody, &sink);
    // The whole list is compared, so a stage that is missing, repeated or out of order fails. The
    // empty text at the start clears what an earlier ping left on the status line, and no text
    // about closing follows the response.
    const std::vector<std::string> stages = {
        "",
        "Resolving name for 127.0.0.1",
        "Resolved name for 127.0.0.1",
        "Connecting to socket address ",
        "Connected to socket address",
        "Sending request...",
        "Request sent",
        "Response received",
    };
    EXPECT_EQ(sink.texts, stages);
}

// ---- kept-alive connections of a run's transfers ----

namespace {

// The keep-alive engine with two ports, no record left by earlier tests.
PeerProcess& KeepAliveEngines() {
    PeerProcess& engines = SharedPeer("keepalive_engine.py", {"--ports", "2"});
    engines.ForgetLines();
    return engines;
}

std::string BlogUrl(int k) { return "http://blog" + std::to_string(k) + ".example/"; }
// The engine repeats the blog's URL in its answer, which ties a reply to its ping. Callers add "<"
// to the text so that the URL must end right there.
std::string OwnReply(int k) { return "Thanks for the ping of " + BlogUrl(k); }

// Waits for the one ping in flight to end.
PingResult WaitForOne(CPingTransfers& transfers) {
    for (int i = 0; i < 600; ++i) {
        std::vector<PingResult> done = transfers.Wait(100);
        // Just the first result is handed back, so this is for callers with a single ping in
        // flight; further results of the same round would be lost.
        if (!done.empty()) return done.front();
    }
    ADD_FAILURE() << "a ping did not end";
    // The failure is already recorded; the empty result lets the caller's own checks run on
    // instead of waiting for ever.
    return {};
}

// Pings blogs 1..blogs to every engine as a run's lanes do: one ping in
// flight per engine, the engines side by side. Results by [engine][blog-1].
std::vector<std::vector<PingResult>> PingLanes(CPingTransfers& transfers, const std::vector<std::string>& engines,
                                               int blogs) {
    std::vector<std::vector<PingResult>> results(engines.size());
    auto start = [&](std::size_t e, int k) {
        // The id carries engine and blog together: engine 1 with blog 7 is 1007, and dividing by
        // 1000 gives back 1 with 7 left over. This holds for fewer than 1000 blogs per engine.
        transfers.Start(static_cast<int>(e) * 1000 + k, {engines[e], BuildPingRequest("Blog", BlogUrl(k))}, nullptr);
    };
    for (std::size_t e = 0; e < engines.size(); ++e) start(e, 1);
    // The number of rounds is limited, so a ping that never ends leaves a result list too short
    // for the caller's size check instead of hanging the program.
    for (int i = 0; i < 600 && transfers.Pending() > 0; ++i) {
        for (PingResult& done : transfers.Wait(100)) {
            const auto e = static_cast<std::size_t>(done.id / 1000);
            const int k = done.id % 1000;
            // The id is read before the result is moved away. With one ping in flight per engine
            // the results come in blog order, so blog k stands at k-1.
            results[e].push_back(std::move(done));
            // An engine's next ping starts only once its last one has ended, which is what leaves
            // a connection free to be used again.
            if (k < blogs) start(e, k + 1);
        }
    }
    return results;
}

// The peer's record lines that begin with word, split at spaces, once at
// least count of them have arrived (or after 5 s).
std::vector<std::vector<std::string>> Records(PeerProcess& peer, const std::string& word, std::size_t count = 0) {
    std::vector<std::vector<std::string>> found;
    for (int i = 0; i < 50; ++i) {
        // Lines() gives the whole record each time, so what the last round found must go or it
        // would be counted twice.
        found.clear();
        for (const std::string& line : peer.Lines()) {
            std::istringstream in(line);
            std::vector<std::string> fields;
            for (std::string f; in >> f;) fields.push_back(f);
            if (!fields.empty() && fields[0] == word) found.push_back(fields);
        }
        // With the default count of 0 this leaves after the first round. If too few records come,
        // the loop runs out after 50 waits of 100 ms and the caller gets what there is.
        if (found.size() >= count) break;
        usleep(100 * 1000);
    }
    return found;
}

int CountForPort(const std::vector<std::vector<std::string>>& records, int port) {
    // The second field of a record is the port. Lines without one are passed over.
    return static_cast<int>(std::count_if(records.begin(), records.end(),
                                          [&](const auto& r) { return r.size() > 1 && r[1] == std::to_string(port); }));
}

}  // namespace

// Twenty blogs to each of two engines that keep connections alive: each
// engine sees its twenty requests on one connection (two at most), and each
// reply is its own ping's.
TEST(KeptAlive, TwentyPingsPerEngineGoOverAtMostTwoConnections) {
    PeerProcess& peer = KeepAliveEngines();
    ASSERT_EQ(peer.Ports().size(), 2u);
    TempDir dir;
    // One set of transfers serves both engines, since kept connections are shared among the pings
    // of the same set.
    CPingTransfers transfers(dir.Path());
    const std::vector<std::string> engines = {"http://127.0.0.1:" + std::to_string(peer.Ports()[0]) + "/RPC2",
                                              "http://127.0.0.1:" + std::to_string(peer.Ports()[1]) + "/RPC2"};
    const auto results = PingLanes(transfers, engines, 20);
    for (std::size_t e = 0; e < engines.size(); ++e) {
        ASSERT_EQ(results[e].size(), 20u) << engines[e];
        for (int k = 1; k <= 20; ++k) {
            const ExchangeResult& x = results[e][static_cast<std::size_t>(k - 1)].exchange;
            EXPECT_TRUE(x.completed) << x.reason;
            EXPECT_NE(x.reply.find(OwnReply(k) + "<"), std::string::npos) << x.reply;
        }
    }
    // Waits for all 40 requests, 20 for each of two engines. A connection is accepted before a
    // request can come in over it, so the ACCEPT records need no wait of their own.
    const auto requests = Records(peer, "REQUEST", 40);
    const auto accepts = Records(peer, "ACCEPT");
    for (int port : peer.Ports()) {
        EXPECT_EQ(CountForPort(requests, port), 20) << port;
        // The lower bound guards the upper one: were no ACCEPT record found at all, "at most two"
        // would hold without proving anything.
        EXPECT_GE(CountForPort(accepts, port), 1) << port;
        EXPECT_LE(CountForPort(accepts, port), 2) << port;
    }
    EXPECT_FALSE(FileExists(dir.File("msg_dump.txt")));
}

// A server that closes after every reply costs a connection per ping, and
// every ping is still answered.
TEST(KeptAlive, ServerThatClosesAfterEachReplyIsStillServed) {
    PeerProcess& peer = KeepAliveEngines();
    ASSERT_GT(peer.Port(), 0);
    TempDir dir;
    CPingTransfers transfers(dir.Path());
    const auto results = PingLanes(transfers, {peer.BaseUrl() + "/close/RPC2"}, 5);
    ASSERT_EQ(results[0].size(), 5u);
    for (int k = 1; k <= 5; ++k) {
        const ExchangeResult& x = results[0][static_cast<std::size_t>(k - 1)].exchange;
        EXPECT_TRUE(x.completed) << x.reason;
        EXPECT_NE(x.reply.find(OwnReply(k) + "<"), std::string::npos) << x.reply;
    }
    // Exactly five: a lower number would mean that the server had not closed, and the test would
    // no longer cover reconnecting.
    EXPECT_EQ(CountForPort(Records(peer, "ACCEPT", 5), peer.Port()), 5);
}

struct CrossCase {
    const char* name;
    std::string firstPath;  // the first ping's path; the second goes to /RPC2
    bool waitForExtra;      // the stale reply is on the idle connection before the second ping starts
    // The first ping is expected to give up, so its answer can only come when nobody waits for it
    // any more.
    bool firstTimesOut;
};

// A reply that belongs to no ping of ours, or to one that gave up, never
// becomes the next ping's reply on a kept connection.
TEST(KeptAlive, NoReplyGoesToAnotherPing) {
    const CrossCase cases[] = {
        {"a second reply in the same write", "/twice/RPC2", false, false},
        {"a second reply on the idle connection", "/after/RPC2", true, false},
        {"a reply after the ping timed out", "/late/3/RPC2", false, true},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(c.name);
        PeerProcess& peer = KeepAliveEngines();
        ASSERT_GT(peer.Port(), 0);
        TempDir dir;
        TransportLimits limits;
        // Short enough for the first ping of the /late/3 row to give up before its answer comes.
        limits.ping.idleSeconds = 1;
        // All pings of a row go through this one object. With a new one for each ping there would
        // be no kept connection on which a stale reply could wait.
        CPingTransfers transfers(dir.Path(), limits);
        transfers.Start(1, {peer.BaseUrl() + c.firstPath, BuildPingRequest("Blog", BlogUrl(1))}, nullptr);
        const PingResult first = WaitForOne(transfers);
        if (c.firstTimesOut) {
            EXPECT_FALSE(first.exchange.completed);
            EXPECT_EQ(first.exchange.reason, "timed out");
        } else {
            EXPECT_NE(first.exchange.reply.find(OwnReply(1) + "<"), std::string::npos) << first.exchange.reply;
        }
        if (c.waitForExtra) {
            // Without this wait the second ping might start before the extra reply has been sent,
            // and the row would no longer test an idle connection with unread bytes on it.
            ASSERT_EQ(Records(peer, "EXTRA", 1).size(), 1u);
        }
        // Two pings follow, because a stale reply could also shift the answers by one: ping 3
        // would then be given the reply to ping 2.
        for (int k = 2; k <= 3; ++k) {
            transfers.Start(k, {peer.BaseUrl() + "/RPC2", BuildPingRequest("Blog", BlogUrl(k))}, nullptr);
            const PingResult next = WaitForOne(transfers);
            EXPECT_TRUE(next.exchange.completed) << next.exchange.reason;
            EXPECT_NE(next.exchange.reply.find(OwnReply(k) + "<"), std::string::npos) << next.exchange.reply;
            EXPECT_EQ(next.exchange.reply.find("stale reply"), std::string::npos) << next.exchange.reply;
        }
    }
}

// An engine that answered on a kept connection and then stays silent is
// timed out like one that never answered: the run cuts it short.
TEST(KeptAlive, SilenceOnAKeptConnectionIsATimeOut) {
    PeerProcess& peer = KeepAliveEngines();
    ASSERT_GT(peer.Port(), 0);
    TempDir dir;
    TransportLimits limits;
    limits.ping.idleSeconds = 1;
    CPingTransfers transfers(dir.Path(), limits);
    transfers.Start(1, {peer.BaseUrl() + "/RPC2", BuildPingRequest("Blog", BlogUrl(1))}, nullptr);
    // The first ping must succeed, or there would be no kept connection for the second one to fall
    // silent on.
    EXPECT_TRUE(WaitForOne(transfers).exchange.completed);
    transfers.Start(2, {peer.BaseUrl() + "/late/3/RPC2", BuildPingRequest("Blog", BlogUrl(2))}, nullptr);
    const PingResult silent = WaitForOne(transfers);
    EXPECT_FALSE(silent.exchange.completed);
    EXPECT_EQ(silent.exchange.reason, "timed out");
    // Judged for this ping alone: the answer the engine gave to the ping before on the same
    // connection does not count.
    EXPECT_TRUE(silent.serverDidNotAnswer);
    // Both went over the one connection.
    EXPECT_EQ(CountForPort(Records(peer, "REQUEST", 2), peer.Port()), 2);
    EXPECT_EQ(CountForPort(Records(peer, "ACCEPT"), peer.Port()), 1);
}

// Over https the connection is kept too, and where a server closes after
// each reply the next connection resumes the TLS session instead of a full
// handshake (the server records whether a session was resumed).
TEST(KeptAlive, HttpsKeepsTheConnectionAndResumesTheSession) {
    TempDir certs;
    ASSERT_TRUE(MakeTestCertificate(certs.Path()));
    PeerProcess peer("keepalive_engine.py", {"--tls", certs.Path()});
    ASSERT_TRUE(peer.Start());
    // Stays in force to the end of the test, as both sets of transfers below connect to this
    // server and need its certificate trusted.
    ScopedEnv env("PINGTIDE_CA_BUNDLE", certs.File("cert.pem").c_str());
    TempDir dir;
    CPingTransfers transfers(dir.Path());

    auto results = PingLanes(transfers, {peer.BaseUrl("https") + "/RPC2"}, 5);
    ASSERT_EQ(results[0].size(), 5u);
    for (const auto& done : results[0]) {
        EXPECT_TRUE(done.exchange.completed) << done.exchange.reason;
    }
    // Five pings over one accepted connection. Anything above one would mean that a kept
    // connection was not used again.
    EXPECT_EQ(Records(peer, "ACCEPT").size(), 1u);

    // A new set of transfers has no session yet: its first connection is a
    // full handshake, the later ones resume.
    peer.ForgetLines();
    CPingTransfers closing(dir.Path());
    results = PingLanes(closing, {peer.BaseUrl("https") + "/close/RPC2"}, 3);
    ASSERT_EQ(results[0].size(), 3u);
    for (const auto& done : results[0]) {
        EXPECT_TRUE(done.exchange.completed) << done.exchange.reason;
    }
    const auto accepts = Records(peer, "ACCEPT", 3);
    ASSERT_EQ(accepts.size(), 3u);
    // The last field of an ACCEPT record is 1 where the TLS session was resumed and 0 after a full
    // handshake. The first connection has nothing to resume; the second and third do.
    EXPECT_EQ(accepts[0].back(), "0");
    EXPECT_EQ(accepts[1].back(), "1");
    EXPECT_EQ(accepts[2].back(), "1");
}

// One table serves pings, page downloads and the cache download: the system's
// error number picks the closer words, and the cache download has its own
// sentence only where it needs one.
TEST(FailureReason, OneTableForEveryTransfer) {
    // The same libcurl code gives different words by the system's error number: a refused
    // connection is named as such, while an unreachable host falls back to the general words for a
    // failed connect.
    EXPECT_EQ(CurlFailureReason(CURLE_COULDNT_CONNECT, ECONNREFUSED), "connection refused");
    EXPECT_EQ(CurlFailureReason(CURLE_COULDNT_CONNECT, EHOSTUNREACH), "could not connect");
    EXPECT_EQ(CurlFailureReason(CURLE_RECV_ERROR, ECONNRESET), "connection reset");
    // The cache download passes no error number, so one sentence has to cover all the causes of a
    // failed connect.
    EXPECT_EQ(CurlDownloadReason(CURLE_COULDNT_CONNECT), "cannot connect to the server");
    EXPECT_EQ(CurlDownloadReason(CURLE_RECV_ERROR), "could not read the reply");
    // Codes without words of their own in the table get libcurl's own description, in both
    // functions.
    EXPECT_EQ(CurlFailureReason(CURLE_WRITE_ERROR), curl_easy_strerror(CURLE_WRITE_ERROR));
    EXPECT_EQ(CurlDownloadReason(CURLE_BAD_CONTENT_ENCODING), curl_easy_strerror(CURLE_BAD_CONTENT_ENCODING));
}
