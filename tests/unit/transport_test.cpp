// The ping transport against engines and misbehaving servers on 127.0.0.1.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "PeerProcess.h"
#include "TestCert.h"
#include "core/net/CurlErrors.h"
#include "core/net/HttpClient.h"
#include "core/net/PingSession.h"
#include "core/ping/PingMessage.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

// Decodes the JSON string value of "key" in one record line of the engine.
std::string JsonString(const std::string& line, const std::string& key) {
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
        char e = line[++i];
        switch (e) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': out += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16)); i += 4; break;
        default: out += e; break;
        }
    }
    return "<unterminated " + key + ">";
}

std::vector<std::string> FileLines(const std::string& path) {
    std::istringstream in(ReadFileBytes(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

struct RecordingSink : IStatusSink {
    std::vector<std::string> texts;
    void ShowStatus(const std::string& text) override { texts.push_back(text); }
};

const std::string kBody = BuildPingRequest("Tom & Jerry <news>", "http://blog.example.com/?a=1&b=2");

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) setenv(name, value, 1); else unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1); else unsetenv(m_name.c_str());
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
    engine.ForgetLines();
    return engine;
}

}  // namespace

// ---- status texts, no network ----

struct StatusCase {
    unsigned long code;
    std::string info;  // passed with its terminating zero when not empty
    bool shows;
    std::string text;
};

TEST(StatusText, TableOfCodes) {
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
        {100, "", true, "Request complete"},
        {100, "abc", true, "Request complete"},
        {110, "", true, "Unknown status: 110"},
        {42, "", true, "Unknown status: 42"},
    };
    for (const auto& c : cases) {
        std::string text = "unchanged";
        bool shows = CPingSession::StatusText(c.code, c.info.empty() ? nullptr : c.info.c_str(),
                                              c.info.empty() ? 0 : c.info.size() + 1, text);
        EXPECT_EQ(shows, c.shows) << c.code;
        if (c.shows) {
            EXPECT_EQ(text, c.text) << c.code;
        }
    }
}

TEST(StatusText, RequestCompleteWithResultAndError) {
    std::uint32_t words[2] = {1, 0};
    std::string text;
    ASSERT_TRUE(CPingSession::StatusText(100, words, sizeof words, text));
    EXPECT_EQ(text, "Request complete, dwResult = 00000001, dwError = 00000000");
    std::uint32_t other[2] = {0xABCDEF12u, 0x2EFDu};
    ASSERT_TRUE(CPingSession::StatusText(100, other, sizeof other, text));
    EXPECT_EQ(text, "Request complete, dwResult = ABCDEF12, dwError = 00002EFD");
}

TEST(StatusText, SessionShowsClearsAndKeeps) {
    RecordingSink sink;
    CPingSession session;
    session.OnStatusCallback(1, 30, nullptr, 0);  // no sink yet: consumed, nothing shown
    session.m_pStatusWnd = &sink;
    session.OnStatusCallback(1, 31, nullptr, 0);
    session.OnStatusCallback(1, 40, nullptr, 0);
    session.OnStatusCallback(1, 70, nullptr, 0);
    session.OnStatusCallback(1, 60, nullptr, 0);
    EXPECT_EQ(sink.texts, (std::vector<std::string>{"Request sent", ""}));

    session.ShowStatus(std::string(600, 'h'));
    ASSERT_EQ(sink.texts.size(), 3u);
    EXPECT_EQ(sink.texts.back(), std::string(511, 'h'));
}

// ---- the exchange as the engine sees it ----

TEST(Transport, RequestAsTheEngineRecordedIt) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    std::string result = client.SubmitPing(engine.BaseUrl() + "/RPC2?key=v&x=1", dir.File("out.html"), kBody, nullptr);

    EXPECT_NE(result.find("Thanks for the ping."), std::string::npos) << result;
    EXPECT_TRUE(client.LastExchange().completed);
    EXPECT_EQ(client.LastExchange().httpStatus, 200);
    EXPECT_FALSE(FileExists(dir.File("msg_dump.txt")));

    auto lines = engine.Lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& rec = lines[0];
    EXPECT_EQ(JsonString(rec, "method_line"), "POST /RPC2?key=v&x=1 HTTP/1.0");
    EXPECT_EQ(JsonString(rec, "body"), kBody);
    // The engine's own decoding gets the title and URL back intact.
    EXPECT_NE(rec.find("\"params\": [\"Tom & Jerry <news>\", \"http://blog.example.com/?a=1&b=2\"]"),
              std::string::npos) << rec;

    const std::string order[] = {
        "[\"User-Agent\", \"Microsoft Internet Explorer\"]",
        "[\"Accept-Language\", \"en-us\"]",
        "[\"Content-Type\", \"text/xml\"]",
        "[\"Content-Length\", \"" + std::to_string(kBody.size()) + "\"]",
    };
    std::size_t last = 0;
    for (const auto& header : order) {
        std::size_t at = rec.find(header);
        ASSERT_NE(at, std::string::npos) << header << " in " << rec;
        EXPECT_GT(at, last) << header << " out of order in " << rec;
        last = at;
    }
    EXPECT_NE(rec.find("[\"Host\", \"127.0.0.1:" + std::to_string(engine.Port()) + "\"]"), std::string::npos);
    EXPECT_EQ(rec.find("Expect"), std::string::npos);
}

TEST(Transport, UrlWithoutSchemeGoesOverHttp) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    std::string result = client.SubmitPing("127.0.0.1:" + std::to_string(engine.Port()) + "/ping/api",
                                           dir.File("out.html"), kBody, nullptr);
    EXPECT_NE(result.find("Thanks for the ping."), std::string::npos) << result;
    auto lines = engine.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(JsonString(lines[0], "path"), "/ping/api");
}

TEST(Transport, HttpsWithTrustedAndUntrustedCertificate) {
    TempDir certs;
    ASSERT_TRUE(MakeTestCertificate(certs.Path()));
    PeerProcess engine("xmlrpc_engine.py", {"--tls", certs.Path()});
    ASSERT_TRUE(engine.Start());
    TempDir dir;
    {
        ScopedEnv env("PINGTIDE_CA_BUNDLE", certs.File("cert.pem").c_str());
        CHttpClient client(dir.Path());
        std::string result = client.SubmitPing(engine.BaseUrl("https") + "/RPC2", dir.File("out.html"), kBody, nullptr);
        EXPECT_NE(result.find("Thanks for the ping."), std::string::npos) << client.LastExchange().reason;
    }
    {
        ScopedEnv env("PINGTIDE_CA_BUNDLE", nullptr);
        CHttpClient client(dir.Path());
        EXPECT_EQ(client.SubmitPing(engine.BaseUrl("https") + "/RPC2", dir.File("out.html"), kBody, nullptr), "FAILED");
        EXPECT_FALSE(client.LastExchange().completed);
        EXPECT_EQ(client.LastExchange().reason, "server certificate not trusted");
        EXPECT_EQ(FileLines(dir.File("msg_dump.txt")).size(), 3u);
    }
}

TEST(Transport, UnreachableEngineIsLoggedAndFails) {
    ClosedPort nobody;
    ASSERT_GT(nobody.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    std::string server = "127.0.0.1:" + std::to_string(nobody.Port());
    for (const char* path : {"/RPC2?x=1", "/second"}) {
        WriteFileBytes(dir.File("out.html"), "old contents");
        EXPECT_EQ(client.SubmitPing("http://" + server + path, dir.File("out.html"), kBody, nullptr), "FAILED");
        EXPECT_EQ(ReadFileBytes(dir.File("out.html")), "\r\n");
        EXPECT_FALSE(client.LastExchange().completed);
        EXPECT_EQ(client.LastExchange().reason, "connection refused");
    }
    auto log = FileLines(dir.File("msg_dump.txt"));
    ASSERT_EQ(log.size(), 6u);
    EXPECT_NE(log[0].find("connection refused"), std::string::npos) << log[0];
    EXPECT_EQ(log[1], "The server was " + server);
    EXPECT_EQ(log[2], "The process was /RPC2?x=1");
    EXPECT_EQ(log[4], "The server was " + server);
    EXPECT_EQ(log[5], "The process was /second");
}

TEST(Transport, UnresolvableAndUnsupportedUrlsFail) {
    TempDir dir;
    CHttpClient client(dir.Path());
    EXPECT_EQ(client.SubmitPing("ftp://127.0.0.1/x", dir.File("out.html"), kBody, nullptr), "FAILED");
    EXPECT_EQ(client.LastExchange().reason, "unsupported scheme");
    EXPECT_EQ(client.SubmitPing("http://no-such-host.invalid/RPC2", dir.File("out.html"), kBody, nullptr), "FAILED");
    EXPECT_EQ(client.LastExchange().reason, "could not resolve host");
    auto log = FileLines(dir.File("msg_dump.txt"));
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[4], "The server was no-such-host.invalid");
}

// ---- replies as they come ----

struct ReplyCase {
    const char* mode;
    const char* path;         // appended to the server's base URL
    long status;
    std::string result;       // returned text
    std::string file;         // output file bytes
};

TEST(Transport, RepliesAreTakenAsTheyCome) {
    const std::string xhtml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>404 Not Found</title></head>\n"
        "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n";
    std::string xhtmlCrLf;
    for (char c : xhtml) xhtmlCrLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    std::string digits;
    for (int i = 0; i < 600; ++i) digits += "0123456789";
    const std::string feed = "<html><body>Welcome to the directory. Add Your Feed here.</body></html>";
    const std::string cut = "Add Your Feed here.</body></html>";
    const std::string heading = "<h2>Thank you for adding your RSS feed.</h2><BR>";

    const ReplyCase cases[] = {
        {"404html", "/RPC2", 404, xhtml, xhtmlCrLf + "\r\n"},
        {"429", "/RPC2", 429, "Slow down", "Slow down\r\n"},
        {"zerobyte", "/RPC2", 200, "before", "before\r\n"},
        {"big6000", "/RPC2", 200, digits.substr(0, 4999), digits + "\r\n"},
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
        CHttpClient client(dir.Path());
        std::string result = client.SubmitPing(server.BaseUrl() + "/" + c.mode + c.path, dir.File("out.html"), kBody, nullptr);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(ReadFileBytes(dir.File("out.html")), c.file);
        EXPECT_TRUE(client.LastExchange().completed) << client.LastExchange().reason;
        EXPECT_EQ(client.LastExchange().httpStatus, c.status);
        EXPECT_FALSE(FileExists(dir.File("msg_dump.txt")));
    }
}

TEST(Transport, AtMostOneMebibyteOfAReplyIsKept) {
    PeerProcess& server = Hostile();
    ASSERT_GT(server.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    std::string result = client.SubmitPing(server.BaseUrl() + "/huge/RPC2", dir.File("out.html"), kBody, nullptr);
    EXPECT_EQ(result, std::string(4999, 'x'));
    EXPECT_TRUE(client.LastExchange().completed);
    EXPECT_EQ(client.LastExchange().reply.size(), 1024u * 1024u);
    EXPECT_EQ(ReadFileBytes(dir.File("out.html")).size(), 1024u * 1024u + 2);
}

TEST(Transport, ResetMidReplyKeepsWhatArrived) {
    PeerProcess& server = Hostile();
    ASSERT_GT(server.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    EXPECT_EQ(client.SubmitPing(server.BaseUrl() + "/reset/RPC2", dir.File("out.html"), kBody, nullptr), "FAILED");
    EXPECT_FALSE(client.LastExchange().completed);
    EXPECT_EQ(client.LastExchange().reply, "partial");
    EXPECT_EQ(ReadFileBytes(dir.File("out.html")), "partial\r\n");
    auto log = FileLines(dir.File("msg_dump.txt"));
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].rfind(client.LastExchange().reason, 0), 0u) << log[0];
}

TEST(Transport, SilentServerEndsByTheIdleTimeOut) {
    PeerProcess& server = Hostile();
    ASSERT_GT(server.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    client.m_nIdleSeconds = 1;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.SubmitPing(server.BaseUrl() + "/hang/RPC2", dir.File("out.html"), kBody, nullptr), "FAILED");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(client.LastExchange().reason, "timed out");
    EXPECT_LT(took, std::chrono::seconds(client.m_nTotalTimeoutMs / 1000));  // not the overall limit
    EXPECT_GE(took, std::chrono::seconds(client.m_nIdleSeconds));          // not before the idle time
    EXPECT_EQ(ReadFileBytes(dir.File("out.html")), "\r\n");
    EXPECT_EQ(FileLines(dir.File("msg_dump.txt")).size(), 3u);
}

TEST(Transport, OutputFileThatCannotBeCreated) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    std::string result = client.SubmitPing(engine.BaseUrl() + "/RPC2", dir.File("missing/out.html"), kBody, nullptr);
    EXPECT_NE(result.find("Thanks for the ping."), std::string::npos) << result;
    EXPECT_FALSE(FileExists(dir.File("missing")));
}

TEST(Transport, StagesOfARealExchange) {
    PeerProcess& engine = Engine();
    ASSERT_GT(engine.Port(), 0);
    TempDir dir;
    CHttpClient client(dir.Path());
    RecordingSink sink;
    client.SubmitPing(engine.BaseUrl() + "/RPC2", dir.File("out.html"), kBody, &sink);
    const std::vector<std::string> stages = {
        "",
        "Resolving name for 127.0.0.1",
        "Resolved name for 127.0.0.1",
        "Connecting to socket address ",
        "Connected to socket address",
        "Sending request...",
        "Request sent",
        "Response received",
        "Closing the connection to the server",
        "Connection to the server closed",
    };
    EXPECT_EQ(sink.texts, stages);
}

// One table serves pings, page downloads and the cache download: the system's
// error number picks the closer words, and the cache download has its own
// sentence only where it needs one.
TEST(FailureReason, OneTableForEveryTransfer) {
    EXPECT_EQ(CurlFailureReason(CURLE_COULDNT_CONNECT, ECONNREFUSED), "connection refused");
    EXPECT_EQ(CurlFailureReason(CURLE_COULDNT_CONNECT, EHOSTUNREACH), "could not connect");
    EXPECT_EQ(CurlFailureReason(CURLE_RECV_ERROR, ECONNRESET), "connection reset");
    EXPECT_EQ(CurlDownloadReason(CURLE_COULDNT_CONNECT), "cannot connect to the server");
    EXPECT_EQ(CurlDownloadReason(CURLE_RECV_ERROR), "could not read the reply");
    EXPECT_EQ(CurlFailureReason(CURLE_WRITE_ERROR), curl_easy_strerror(CURLE_WRITE_ERROR));
    EXPECT_EQ(CurlDownloadReason(CURLE_BAD_CONTENT_ENCODING), curl_easy_strerror(CURLE_BAD_CONTENT_ENCODING));
}
