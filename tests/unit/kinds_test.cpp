// What a run sends to each kind of engine and what it makes of the answer,
// against an XML-RPC engine, an IndexNow endpoint, a WebSub hub and a key-file
// site on loopback.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "QuietProgress.h"
#include "TestFiles.h"
#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/ping/EngineKinds.h"
#include "core/ping/History.h"
#include "core/ping/PingRun.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

using Blog = ListedBlog;

// What a peer received: one object per request.
std::vector<nlohmann::json> Received(PeerProcess& peer) {
    // Settle comes before Lines so that requests still on their way are counted. The check is an
    // EXPECT because gtest's ASSERT macros need a function returning void.
    EXPECT_TRUE(peer.Settle());
    std::vector<nlohmann::json> requests;
    for (const std::string& line : peer.Lines()) {
        // With exceptions switched off, a line that is not JSON parses to a discarded value. That
        // is no object, so other output of the peer is passed over instead of ending the test.
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (object.is_object() && object.contains("method_line")) requests.push_back(std::move(object));
    }
    return requests;
}

// Takes the first header whose name matches exactly, case included. Headers are stored as [name,
// value] pairs, and an absent one comes back as an empty string, so a comparison with an expected
// value fails.
std::string Header(const nlohmann::json& request, const std::string& name) {
    for (const auto& pair : request["headers"])
        if (pair[0] == name) return pair[1];
    return {};
}

// Each test gets its own home directory, since gtest builds a new fixture per test, while the two
// peers are held by reference and carry their recorded lines along. The usual order is WriteLists,
// Run, then Received on the peer that was addressed.
class KindsTest : public ::testing::Test {
protected:
    TempDir home;
    PeerProcess& engine = SharedPeer("xmlrpc_engine.py");
    PeerProcess& site = SharedPeer("kind_endpoints.py");

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no list is written with a
        // port of 0 in its URLs.
        ASSERT_GT(engine.Port(), 0);
        ASSERT_GT(site.Port(), 0);
        // The tests check exact request counts and positions such as requests[0], so lines
        // recorded earlier have to go first.
        engine.ForgetLines();
        site.ForgetLines();
    }

    // An engine entry is a kind, a space and the URL, or the URL alone for XML-RPC. The braces
    // inside a blog hold its feed, its IndexNow key and its key location, in that order.
    void WriteLists(const std::vector<Blog>& blogs, const std::vector<std::string>& engines) {
        std::string why;
        ASSERT_TRUE(WriteProgramLists(home.Path(), blogs, engines, &why)) << why;
    }

    // Runs in the test's own process, with the program directory as the only parameter changed.
    // The lists must be written beforehand, because the run finds its blogs and engines there.
    PingRunSummary Run() {
        QuietProgress progress;
        PingRunParams params;
        params.programDir = home.Path();
        return PingBlogs(params, progress);
    }

    // The blog the key-file site serves a key for: its key file is /KEY.txt there.
    std::string SiteBlog(const std::string& path) const { return site.BaseUrl() + path; }
};

// The engine is matched by its bare URL, without the kind word from the list. The result points
// into the summary, so the summary must outlive it; nullptr means no record for that pair.
const PingRecord* RecordOf(const PingRunSummary& summary, const std::string& blog, const std::string& engine) {
    for (const PingRecord& record : summary.records)
        if (record.blogUrl == blog && record.engineUrl == engine) return &record;
    return nullptr;
}

}  // namespace

// ---- extended ----

TEST_F(KindsTest, ExtendedSendsTheFeedAndABlogWithoutOneGetsThePlainPing) {
    const std::string url = engine.BaseUrl() + "/RPC2";
    // The ampersand in the name shows the XML escaping: "A & B" has to arrive as "A &amp;amp; B".
    // The second blog has no feed and so takes the plain ping.
    WriteLists({{"http://a.example/", "A & B", {"http://a.example/feed", "", ""}}, {"http://b.example/", "B", {}}},
               {"extended " + url});
    const PingRunSummary summary = Run();
    ASSERT_EQ(summary.records.size(), 2u);
    EXPECT_EQ(summary.accepted, 2);
    const auto requests = Received(engine);
    ASSERT_EQ(requests.size(), 2u);
    // The parameters are name, blog URL, the blog URL once more and the feed. The whole body is
    // compared, so a change of order or line ends shows up here.
    EXPECT_EQ(requests[0]["body"],
              "<?xml version=\"1.0\"?>\r\n<methodCall>\r\n<methodName>weblogUpdates.extendedPing</methodName>\r\n"
              "<params>\r\n<param>\r\n<value>A &amp; B</value>\r\n</param>\r\n"
              "<param>\r\n<value>http://a.example/</value>\r\n</param>\r\n"
              "<param>\r\n<value>http://a.example/</value>\r\n</param>\r\n"
              "<param>\r\n<value>http://a.example/feed</value>\r\n</param>\r\n</params>\r\n</methodCall>\r\n");
    EXPECT_EQ(requests[1]["body"], BuildPingRequest("B", "http://b.example/"));
    // History records and the pages carry the kind.
    const auto history = LoadHistory(home.Path());
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, "extended");
}

TEST_F(KindsTest, AFaultOnExtendedPingIsFollowedOnceByThePlainPing) {
    const std::string url = engine.BaseUrl() + "/noextended/RPC2";
    WriteLists({{"http://a.example/", "A", {"http://a.example/feed", "", ""}},
                {"http://b.example/", "B", {"http://b.example/feed", "", ""}}},
               {"extended " + url});
    const PingRunSummary summary = Run();
    ASSERT_EQ(summary.records.size(), 2u);
    for (const PingRecord& record : summary.records)
        EXPECT_EQ(record.verdict.outcome, PingOutcome::Accepted) << record.verdict.text;
    const auto requests = Received(engine);
    // Three requests for two blogs: extended for A, plain for A after the fault, plain for B. Four
    // would mean the fault was forgotten between blogs, two that A had no second try.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0]["body"].get<std::string>().find("weblogUpdates.extendedPing"), std::string::npos);
    EXPECT_EQ(requests[1]["body"], BuildPingRequest("A", "http://a.example/"));
    // For the rest of the run the engine gets the plain ping at once.
    EXPECT_EQ(requests[2]["body"], BuildPingRequest("B", "http://b.example/"));
}

TEST_F(KindsTest, ExtendedWithoutAnAnswerIsNotSentAgain) {
    ClosedPort closed;
    const std::string url = "http://127.0.0.1:" + std::to_string(closed.Port()) + "/RPC2";
    WriteLists({{"http://a.example/", "A", {"http://a.example/feed", "", ""}}}, {"extended " + url});
    const PingRunSummary summary = Run();
    ASSERT_EQ(summary.records.size(), 1u);
    // Nothing listens on the port, so there is no fault to fall back on and no HTTP status either;
    // the outcome is Failed, not HttpError.
    EXPECT_EQ(summary.records[0].verdict.outcome, PingOutcome::Failed);
}

// ---- websub ----

TEST_F(KindsTest, WebSubPublishesEachFeed) {
    const std::string hub = site.BaseUrl() + "/hub";
    // The feed URL holds characters that mean something in a form body (?, =, & and a space), so a
    // missing escape would change the fields the hub reads.
    WriteLists(
        {{"http://a.example/", "A", {"http://a.example/feed?x=1&y=a b", "", ""}}, {"http://b.example/", "B", {}}},
        {"websub " + hub});
    const PingRunSummary summary = Run();
    const auto requests = Received(site);
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(requests[0]["method_line"].get<std::string>().rfind("POST /hub HTTP/", 0), 0u) << requests[0];
    // The & inside the feed URL becomes %26; left bare, it would end hub.url and start a field
    // named y. The space becomes +, as form encoding has it.
    EXPECT_EQ(requests[0]["body"], "hub.mode=publish&hub.url=http%3A%2F%2Fa.example%2Ffeed%3Fx%3D1%26y%3Da+b");
    EXPECT_EQ(Header(requests[0], "Content-Type"), "application/x-www-form-urlencoded");
    // The blog without a feed causes no request but still leaves a record, so the summary accounts
    // for it.
    const PingRecord* noFeed = RecordOf(summary, "http://b.example/", hub);
    ASSERT_NE(noFeed, nullptr);
    EXPECT_EQ(noFeed->verdict.outcome, PingOutcome::Skipped);
    EXPECT_NE(noFeed->verdict.text.find("no feed"), std::string::npos);
}

// One row of an answer table: the status the peer is asked for through the URL, the outcome it
// must lead to, and a piece of text the verdict must contain.
struct StatusCase {
    int status;
    PingOutcome outcome;
    const char* inText;
};

TEST_F(KindsTest, WebSubAnswers) {
    const StatusCase cases[] = {
        {200, PingOutcome::Accepted, ""},
        {202, PingOutcome::Accepted, ""},
        {204, PingOutcome::Accepted, ""},
        {429, PingOutcome::Throttled, ""},
        {404, PingOutcome::HttpError, "answer 404"},
        {500, PingOutcome::HttpError, "answer 500"},
    };
    std::vector<std::string> engines;
    // The wanted status is part of the path, for example /status/404/hub, so each row is an engine
    // of its own and a single run covers the table.
    for (const StatusCase& c : cases)
        engines.push_back("websub " + site.BaseUrl() + "/status/" + std::to_string(c.status) + "/hub");
    WriteLists({{"http://a.example/", "A", {"http://a.example/feed", "", ""}}}, engines);
    const PingRunSummary summary = Run();
    ASSERT_EQ(summary.records.size(), std::size(cases));
    // With one blog, the records follow the order of the engine list, so record i belongs to row
    // i.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const PingRecord& record = summary.records[i];
        EXPECT_EQ(record.verdict.outcome, cases[i].outcome) << cases[i].status;
        EXPECT_EQ(record.httpStatus, cases[i].status);
        EXPECT_NE(record.verdict.text.find(cases[i].inText), std::string::npos) << record.verdict.text;
        // The first line of the body only.
        EXPECT_EQ(record.verdict.text.find("second line"), std::string::npos) << record.verdict.text;
    }
}

// ---- indexnow ----

TEST_F(KindsTest, IndexNowSendsOneRequestPerHostAndKey) {
    const std::string endpoint = site.BaseUrl() + "/indexnow";
    const std::string a = SiteBlog("/a/"), b = SiteBlog("/b/"), c = SiteBlog("/c/");
    const std::string location = site.BaseUrl() + "/otherkey1.txt";
    // The first two blogs share host and key and go out together. The third is on the same host
    // with another key, so it needs a request of its own; the fourth has no key.
    WriteLists({{a, "A", {"", "goodkey1", ""}},
                {b, "B", {"", "goodkey1", ""}},
                {c, "C", {"", "otherkey1", location}},
                {"http://nokey.example/", "N", {}}},
               {"indexnow " + endpoint});
    const PingRunSummary summary = Run();
    ASSERT_EQ(summary.records.size(), 4u);
    const auto requests = Received(site);
    std::vector<nlohmann::json> posts;
    std::vector<std::string> keyFiles;
    for (const auto& r : requests) {
        if (r["method_line"].get<std::string>().rfind("POST", 0) == 0) posts.push_back(r);
        else keyFiles.push_back(r["path"]);
    }
    // Two fetches for three blogs: the file of goodkey1 is read once though two blogs use it.
    EXPECT_EQ(keyFiles, (std::vector<std::string>{"/goodkey1.txt", "/otherkey1.txt"}));
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(Header(posts[0], "Content-Type"), "application/json; charset=utf-8");
    // The host is sent without scheme or port. The body is compared as text, so the order of the
    // fields counts too.
    EXPECT_EQ(posts[0]["body"],
              "{\"host\":\"127.0.0.1\",\"key\":\"goodkey1\",\"urlList\":[\"" + a + "\",\"" + b + "\"]}");
    EXPECT_EQ(posts[1]["body"], "{\"host\":\"127.0.0.1\",\"key\":\"otherkey1\",\"keyLocation\":\"" + location +
                                    "\",\"urlList\":[\"" + c + "\"]}");
    // Every blog of a request has its own record with the request's outcome.
    for (const std::string& blog : {a, b, c}) {
        const PingRecord* record = RecordOf(summary, blog, endpoint);
        ASSERT_NE(record, nullptr) << blog;
        EXPECT_EQ(record->verdict.outcome, PingOutcome::Accepted) << blog;
        EXPECT_TRUE(record->pageWritten);
    }
    const PingRecord* noKey = RecordOf(summary, "http://nokey.example/", endpoint);
    ASSERT_NE(noKey, nullptr);
    EXPECT_EQ(noKey->verdict.outcome, PingOutcome::Skipped);
    EXPECT_NE(noKey->verdict.text.find("pingtide-cli help indexnow"), std::string::npos);
    // The skipped blog is written to the history as well: three accepted and one skipped make
    // four.
    EXPECT_EQ(LoadHistory(home.Path()).size(), 4u);
}

TEST_F(KindsTest, IndexNowSendsNothingWhenTheKeyFileIsWrongOrMissing) {
    const std::string endpoint = site.BaseUrl() + "/indexnow";
    const std::string a = SiteBlog("/a/"), b = SiteBlog("/b/");
    // Two ways for the check to fail: a key file that answers without holding the key, and one
    // that answers 404.
    WriteLists({{a, "A", {"", "wrongkey1", ""}}, {b, "B", {"", "missingkey", ""}}}, {"indexnow " + endpoint});
    const PingRunSummary summary = Run();
    // Requests for the key files are expected here; only a POST would mean that URLs were
    // submitted.
    for (const auto& r : Received(site)) EXPECT_NE(r["method_line"].get<std::string>().rfind("POST", 0), 0u) << r;
    ASSERT_EQ(summary.records.size(), 2u);
    for (const PingRecord& record : summary.records) {
        EXPECT_EQ(record.verdict.outcome, PingOutcome::Refused);
        EXPECT_NE(record.verdict.text.find("key file " + site.BaseUrl() + "/"), std::string::npos)
            << record.verdict.text;
    }
    EXPECT_NE(summary.records[0].verdict.text.find("does not hold the key wrongkey1"), std::string::npos);
    EXPECT_NE(summary.records[1].verdict.text.find("status 404"), std::string::npos);
}

TEST_F(KindsTest, IndexNowAnswers) {
    const StatusCase cases[] = {
        {200, PingOutcome::Accepted, ""},
        {202, PingOutcome::Accepted, ""},
        {400, PingOutcome::Refused, "bad request"},
        {403, PingOutcome::Refused, "key not valid for this host"},
        {422, PingOutcome::Refused, "do not belong to the host"},
        {429, PingOutcome::Throttled, ""},
        {500, PingOutcome::HttpError, "answer 500"},
        {404, PingOutcome::HttpError, "answer 404"},
    };
    std::vector<std::string> engines;
    for (const StatusCase& c : cases)
        engines.push_back("indexnow " + site.BaseUrl() + "/status/" + std::to_string(c.status) + "/indexnow");
    WriteLists({{SiteBlog("/a/"), "A", {"", "goodkey2", ""}}}, engines);
    const PingRunSummary summary = Run();
    ASSERT_EQ(summary.records.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(summary.records[i].verdict.outcome, cases[i].outcome) << cases[i].status;
        EXPECT_NE(summary.records[i].verdict.text.find(cases[i].inText), std::string::npos)
            << summary.records[i].verdict.text;
    }
    // The key file is fetched once for the run.
    int keyFetches = 0;
    // The comparison adds 1 or 0. Eight engines share this blog's key, so a fetch per engine would
    // give 8.
    for (const auto& r : Received(site)) keyFetches += r["path"] == "/goodkey2.txt";
    EXPECT_EQ(keyFetches, 1);
}

TEST(IndexNowBody, KeyLocationOnlyWhenNotTheDefault) {
    EXPECT_EQ(SubmittedKeyLocation("www.example.com", "k1", "https://www.example.com/k1.txt"), "");
    EXPECT_EQ(SubmittedKeyLocation("www.example.com", "k1", ""), "");
    EXPECT_EQ(SubmittedKeyLocation("www.example.com", "k1", "http://www.example.com/k1.txt"),
              "http://www.example.com/k1.txt");
    // The key file sits at the root of the blog's host: scheme and port are kept, the path /blog/
    // is dropped. A blog URL without a scheme gets http, and a location given explicitly is used
    // as it is.
    EXPECT_EQ(KeyFileUrl("https://www.example.com:8443/blog/", "k1", ""), "https://www.example.com:8443/k1.txt");
    EXPECT_EQ(KeyFileUrl("www.example.com/blog/", "k1", ""), "http://www.example.com/k1.txt");
    EXPECT_EQ(KeyFileUrl("https://x.example/", "k1", "https://x.example/keys/k1.txt"), "https://x.example/keys/k1.txt");
    // Quotes in the host and in a listed URL must be escaped, or the body would stop being valid
    // JSON.
    EXPECT_EQ(IndexNowBody("h\"", "k", "", {"a\"b"}), R"({"host":"h\"","key":"k","urlList":["a\"b"]})");
}

// ---- unknown kinds and the CLI ----

TEST_F(KindsTest, UnknownKindIsNamedAndNotPingedAndTakesNoCounter) {
    const std::string url = engine.BaseUrl() + "/RPC2";
    // The unknown kind stands first on purpose of the count: the plain URL after it must still get
    // counter 1.
    WriteLists({{"http://a.example/", "A", {}}}, {"foo " + url + "/foo", url});
    CliRun run = RunCliProcess({"ping", "--json"}, {{"PINGTIDE_HOME", home.Path()}});
    EXPECT_EQ(run.code, 0) << run.err;
    // The program runs as a separate process here, so the warning can be checked on the error
    // stream apart from the JSON on standard output. An unknown kind leaves the exit code at 0.
    EXPECT_NE(run.err.find("unknown engine kind \"foo\" in pingsites.txt: foo " + url + "/foo (not pinged)"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("\"counter\":1,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"kind\":\"xmlrpc\""), std::string::npos) << run.out;
    const auto requests = Received(engine);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/RPC2");
    EXPECT_NE(ReadFileBytes(home.File(kHistoryFile)).find("\"kind\":\"xmlrpc\""), std::string::npos);
}

TEST(HistoryKind, OldRecordsReadAsXmlRpc) {
    // The line has no kind field, and reading it must still succeed, with xmlrpc filled in.
    const auto old = ParseHistoryLine(
        R"({"time":"2026-12-16T17:07:02Z","blog":"http://a/","engine":"http://e/","outcome":"accepted"})");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->kind, "xmlrpc");
    HistoryRecord record = *old;
    record.kind = "websub";
    // Writing and reading back must keep a kind other than the default; with xmlrpc, a lost field
    // would go unnoticed.
    EXPECT_EQ(ParseHistoryLine(HistoryLine(record))->kind, "websub");
}
