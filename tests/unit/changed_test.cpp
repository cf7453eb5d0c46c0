// pingtide-cli ping --changed and --dry-run against a loopback blog with
// feeds (which honours ETag and Last-Modified), an XML-RPC engine, an
// IndexNow endpoint and a WebSub hub.
#include <gtest/gtest.h>

#include <dirent.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <optional>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "QuietProgress.h"
#include "TestFiles.h"
#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/feed/NewsState.h"
#include "core/net/PageDownload.h"
#include "core/ping/History.h"
#include "core/ping/NewsPlan.h"
#include "core/ping/PingRun.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

constexpr const char* kKey = "0123456789abcdef";

// A row for WriteLists. Its data is given in braces in the order feed, key, key address; with
// empty braces the blog has no feed and the page itself is checked.
struct Blog {
    std::string url;
    BlogData data;
};

// Every file under dir (its path below dir) with its bytes.
void Snapshot(const std::string& dir, const std::string& below, std::map<std::string, std::string>& files) {
    // A folder that cannot be opened adds nothing, so a missing folder and an empty one give the
    // same snapshot. Empty subfolders leave no trace either, as entries are made for files.
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        // Following "." or ".." would make the recursion run for ever.
        if (name == "." || name == "..") continue;
        const std::string path = dir + "/" + name;
        // The prefix grows on the way down: a file x in folder submitok is stored as "submitok/x".
        // Snapshots can then be compared without the name of the temporary folder.
        if (entry->d_type == DT_DIR) Snapshot(path, below + name + "/", files);
        else files[below + name] = ReadFileBytes(path);
    }
    closedir(d);
}

std::vector<nlohmann::json> JsonLines(const std::string& out, const std::string& type) {
    std::vector<nlohmann::json> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        // With exceptions turned off, a line that is not JSON becomes a discarded value. It is not
        // an object, so the next test passes over it and plain text may be mixed into the output.
        auto object = nlohmann::json::parse(out.substr(start, end - start), nullptr, false);
        if (object.is_object() && object.value("type", "") == type) lines.push_back(std::move(object));
        start = end + 1;
    }
    return lines;
}

// Runs the command-line program against local peers, with its own program and settings folders.
// The tests name their feeds and blogs c1 to c6, so items or failures that one test sets up on the
// feed peer do not appear in another test's feed.
class ChangedRunTest : public ::testing::Test {
protected:
    TempDir home;
    TempDir config;
    PeerProcess& feeds = SharedPeer("feed_site.py");
    PeerProcess& engine = SharedPeer("xmlrpc_engine.py");
    PeerProcess& site = SharedPeer("kind_endpoints.py");

    void SetUp() override {
        ASSERT_GT(feeds.Port(), 0);
        ASSERT_GT(engine.Port(), 0);
        ASSERT_GT(site.Port(), 0);
        // No waiting time between pings. The tests run the command several times within seconds,
        // and the guard would otherwise hold back the later pings.
        Interval("0");
    }

    // Rewrites the whole settings file, so a test may change the value between runs; the next
    // command started reads it.
    void Interval(const std::string& minutes) {
        std::filesystem::create_directories(config.Path() + "/Pingtide");
        WriteFileBytes(config.Path() + "/Pingtide/Pingtide.conf", "[General]\nMinPingInterval=" + minutes + "\n");
    }

    std::string Feed(const std::string& path) const { return feeds.BaseUrl() + path; }
    std::string EngineUrl() const { return engine.BaseUrl() + "/RPC2"; }
    std::string IndexNowUrl() const { return site.BaseUrl() + "/indexnow"; }

    // Changes the feed peer's state through an ordinary page request. The peer may record that
    // request too, which does no harm because Ping clears the recorded lines before each run.
    void Control(const std::string& path) {
        const PageResult r = DownloadPage(PageRequest(Feed(path)));
        ASSERT_EQ(r.status, 200) << path << ": " << r.error;
    }

    // Every blog has the title "Blog".
    void WriteLists(const std::vector<Blog>& blogs, const std::vector<std::string>& engines) {
        // The lists are written by the program's own writer, so the tests do not depend on the
        // layout of the files.
        std::vector<ListedBlog> listed;
        for (const Blog& blog : blogs) listed.push_back({blog.url, "Blog", blog.data});
        std::string why;
        ASSERT_TRUE(WriteProgramLists(home.Path(), listed, engines, &why)) << why;
    }

    CliRun Ping(std::vector<std::string> args) {
        // Recorded lines are dropped before the run, so Seen and Received afterwards speak about
        // this run alone. Look at them before calling Ping again.
        feeds.ForgetLines();
        engine.ForgetLines();
        site.ForgetLines();
        args.insert(args.begin(), "ping");
        return RunCliProcess(args, {{"PINGTIDE_HOME", home.Path()}, {"XDG_CONFIG_HOME", config.Path()}});
    }

    // Lines a peer recorded that start with prefix (the control requests left out).
    static std::vector<std::string> Seen(PeerProcess& peer, const std::string& prefix) {
        // Waits for the peer before its lines are read, since a request may still be on its way
        // into the record when the command has already ended.
        EXPECT_TRUE(peer.Settle());
        std::vector<std::string> out;
        for (const std::string& line : peer.Lines())
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        return out;
    }
    // The requests an engine peer that records JSON received.
    static std::vector<nlohmann::json> Received(PeerProcess& peer) {
        EXPECT_TRUE(peer.Settle());
        std::vector<nlohmann::json> requests;
        for (const std::string& line : peer.Lines()) {
            // Lines that are not JSON are passed over, and just POST requests are kept. The key is
            // looked for first because reading it from an object without it would not be valid.
            auto object = nlohmann::json::parse(line, nullptr, false);
            if (object.is_object() && object.contains("method_line") &&
                object["method_line"].get<std::string>().rfind("POST", 0) == 0)
                requests.push_back(std::move(object));
        }
        return requests;
    }
    // Counts line ends and takes each as one record, so two equal counts show that a run added
    // nothing to the history.
    size_t HistoryLines() const {
        const std::string text = ReadFileBytes(home.File(kHistoryFile));
        return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
    }
};

}  // namespace

TEST_F(ChangedRunTest, FirstRunPingsThenNothingNewSendsNothingAndAsksConditionally) {
    Control("/control/add/c1?id=i0&link=/p/0");
    const std::string feedBlog = Feed("/blog/c1/");
    const std::string pageBlog = Feed("/page/etag/c1p");
    // One blog is watched through its feed and the other, with no data, through its page, so both
    // ways of finding news go through the same three runs.
    WriteLists({{feedBlog, {Feed("/rss/c1"), "", ""}}, {pageBlog, {}}}, {EngineUrl()});

    CliRun first = Ping({"--changed", "--json"});
    EXPECT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_EQ(Received(engine).size(), 2u) << "each blog's first check is news";
    const auto summary = JsonLines(first.out, "summary");
    ASSERT_EQ(summary.size(), 1u) << first.out;
    EXPECT_EQ(summary[0]["news"], 2);
    EXPECT_EQ(summary[0]["blogs"], 2);
    EXPECT_EQ(summary[0]["accepted"], 2);
    const size_t records = HistoryLines();
    std::map<std::string, std::string> before;
    Snapshot(home.Path() + "/submitok", "", before);

    // The timer's own command: nothing new is silent success.
    CliRun quiet = Ping({"--changed", "--quiet"});
    EXPECT_EQ(quiet.code, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(Received(engine).empty());
    // The space after the path keeps a longer path such as /rss/c10 from matching. One request is
    // expected even though nothing is new, since the feed has to be asked to know that.
    const auto feedGets = Seen(feeds, "GET /rss/c1 ");
    ASSERT_EQ(feedGets.size(), 1u);
    EXPECT_EQ(feedGets[0], "GET /rss/c1 inm=\"c1-2\" ims=Tue, 14 Nov 2023 22:15:20 GMT")
        << "the stored ETag and Last-Modified go back";
    const auto pageGets = Seen(feeds, "GET /page/etag/c1p ");
    ASSERT_EQ(pageGets.size(), 1u);
    // The page gave an ETag but no Last-Modified, so the dash shows that no date was sent.
    EXPECT_EQ(pageGets[0], "GET /page/etag/c1p inm=\"p1\" ims=-");
    EXPECT_EQ(HistoryLines(), records) << "no record for a blog without news";
    std::map<std::string, std::string> after;
    Snapshot(home.Path() + "/submitok", "", after);
    EXPECT_EQ(after, before) << "no page either";

    CliRun text = Ping({"--changed"});
    EXPECT_EQ(text.code, 0) << text.err;
    EXPECT_EQ(text.out.rfind("0 of 2 blogs have news; 0 pings: ", 0), 0u) << text.out;
}

TEST_F(ChangedRunTest, ANewItemPingsAgainAndIndexNowGetsItsLinkNotOldOnes) {
    // This item is in the feed before the first run. A first check has nothing to compare it with,
    // so it must not be announced as a new link then or later.
    Control("/control/add/c2?id=old&link=/p/old");
    const std::string blog = Feed("/blog/c2/");
    WriteLists({{blog, {Feed("/atom/c2"), kKey, site.BaseUrl() + "/" + kKey + ".txt"}}},
               {EngineUrl(), "indexnow " + IndexNowUrl()});

    CliRun first = Ping({"--changed", "--json"});
    EXPECT_EQ(first.code, 0) << first.out << first.err;
    auto submissions = Received(site);
    ASSERT_EQ(submissions.size(), 1u);
    auto body = nlohmann::json::parse(submissions[0]["body"].get<std::string>());
    EXPECT_EQ(body["urlList"], nlohmann::json::array({blog})) << "a first check names the blog alone";

    // Two items appear between the runs, one on the blog's host and one elsewhere. They make one
    // ping to the engine, since pings go out per blog and not per item.
    Control("/control/add/c2?id=new&link=/p/new");
    Control("/control/add/c2?id=elsewhere&link=http://other.example/p");
    CliRun second = Ping({"--changed", "--json"});
    EXPECT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_EQ(Received(engine).size(), 1u) << second.out << second.err;
    submissions = Received(site);
    ASSERT_EQ(submissions.size(), 1u);
    body = nlohmann::json::parse(submissions[0]["body"].get<std::string>());
    EXPECT_EQ(body["urlList"], nlohmann::json::array({blog, Feed("/p/new")}))
        << "the new item's link on the blog's host; not the old one, not another host's";
    const auto summary = JsonLines(second.out, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["news"], 1);
}

TEST_F(ChangedRunTest, AnEngineThatFailedIsAskedAgainTheOthersAreNot) {
    const std::string blog = Feed("/blog/c3/");
    const std::string hub = Feed("/hub/c3");
    // Two engines share one blog, so acceptance has to be remembered for each engine and not just
    // for the blog.
    WriteLists({{blog, {Feed("/rss/c3"), "", ""}}}, {EngineUrl(), "websub " + hub});
    Control("/control/fail/c3");

    CliRun first = Ping({"--changed"});
    EXPECT_EQ(first.code, 1) << "the hub's 503 fails the run: " << first.out;
    EXPECT_EQ(Received(engine).size(), 1u);
    EXPECT_EQ(Seen(feeds, "POST /hub/c3").size(), 1u);

    Control("/control/mend/c3");
    // The feed has not changed since the first run. The blog is due all the same because the hub
    // never accepted its news, which is why the summary counts one blog with news and one ping.
    CliRun second = Ping({"--changed", "--json"});
    EXPECT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_TRUE(Received(engine).empty()) << "the engine that accepted waits for more news";
    EXPECT_EQ(Seen(feeds, "POST /hub/c3").size(), 1u) << "the hub that failed is asked again";
    auto summary = JsonLines(second.out, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["news"], 1);
    EXPECT_EQ(summary[0]["pings"], 1);

    CliRun third = Ping({"--changed", "--json"});
    EXPECT_EQ(third.code, 0);
    EXPECT_TRUE(Received(engine).empty());
    EXPECT_TRUE(Seen(feeds, "POST /hub/").empty()) << "both have the news now";

    // News the guard holds back is no acceptance: the next run sends it.
    Interval("15");
    Control("/control/add/c3?id=n1&link=/p/n1");
    CliRun held = Ping({"--changed", "--json"});
    EXPECT_EQ(held.code, 0) << held.out;
    EXPECT_TRUE(Received(engine).empty());
    Interval("0");
    CliRun after = Ping({"--changed", "--json"});
    EXPECT_EQ(after.code, 0) << after.out;
    // This run sees no further change in the feed, so the ping can come only from the news that
    // was remembered while it was held back.
    EXPECT_EQ(Received(engine).size(), 1u);
    EXPECT_EQ(Seen(feeds, "POST /hub/c3").size(), 1u);
}

TEST_F(ChangedRunTest, ADryRunSendsAndWritesNothing) {
    const std::string blog = Feed("/blog/c4/");
    const std::string other = Feed("/page/plain/c4p");
    WriteLists({{blog, {Feed("/rss/c4"), kKey, site.BaseUrl() + "/" + kKey + ".txt"}}, {other, {}}},
               {EngineUrl(), "indexnow " + IndexNowUrl(), "websub " + Feed("/hub/c4")});
    // What every start-up puts in place is there before the snapshot.
    ASSERT_EQ(RunCliProcess({"engines", "list"}, {{"PINGTIDE_HOME", home.Path()}}).code, 0);
    std::map<std::string, std::string> before;
    Snapshot(home.Path(), "", before);

    // Both forms start from the same state because neither may write. The snapshot is compared
    // after each, so the form that changed something is named by the trace.
    for (const bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "--changed" : "every blog");
        std::vector<std::string> args = {"--dry-run", "--json"};
        if (changed) args.push_back("--changed");
        CliRun run = Ping(args);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        const auto planned = JsonLines(run.out, "planned");
        // The first blog has a feed and a key, so it gets a ping, an IndexNow request and a hub
        // publish. The second has neither and gets the ping alone, which makes 3 + 1.
        ASSERT_EQ(planned.size(), 4u) << run.out;  // two pings, one IndexNow request, one hub publish
        EXPECT_EQ(planned[0]["kind"], "xmlrpc");
        EXPECT_EQ(planned[0]["blog"], blog);
        EXPECT_EQ(planned[1]["kind"], "indexnow");
        EXPECT_EQ(planned[1]["urls"], 1);
        EXPECT_EQ(planned[2]["kind"], "websub");
        EXPECT_EQ(planned[3]["blog"], other);
        const auto summary = JsonLines(run.out, "summary");
        ASSERT_EQ(summary.size(), 1u);
        EXPECT_EQ(summary[0]["dry_run"], true);
        EXPECT_EQ(summary[0]["planned"], 4);
        if (changed) {
            EXPECT_EQ(summary[0]["news"], 2);
        }
        EXPECT_TRUE(Received(engine).empty());
        EXPECT_TRUE(Received(site).empty()) << "not even the key file is fetched";
        EXPECT_TRUE(Seen(feeds, "POST ").empty());
        // Finding news needs the feed, so --changed fetches it once even in a dry run. Without the
        // option the blog is due anyway and the feed is left alone.
        EXPECT_EQ(Seen(feeds, "GET /rss/c4 ").size(), changed ? 1u : 0u) << "the feed is checked";
        std::map<std::string, std::string> after;
        Snapshot(home.Path(), "", after);
        EXPECT_EQ(after, before);
    }
    CliRun text = Ping({"--changed", "-n"});
    EXPECT_NE(text.out.find("[planned] indexnow  " + IndexNowUrl() + "  " + blog + "  1 URL\n"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("2 of 2 blogs have news; 4 requests planned, 0 held back"), std::string::npos) << text.out;

    // What a dry run saw is still news to the real one.
    CliRun real = Ping({"--changed", "--json"});
    EXPECT_EQ(real.code, 0) << real.out;
    // Two pings show that the dry runs did not mark anything as seen or accepted.
    EXPECT_EQ(Received(engine).size(), 2u);
}

TEST_F(ChangedRunTest, UnreadableFeedsAreReportedAndTheOthersGoOn) {
    const std::string good = Feed("/blog/c5/");
    std::vector<Blog> blogs = {{good, {Feed("/rss/c5"), "", ""}}};
    // One readable blog stands in front of five whose feeds fail in different ways, so a single
    // failure that stopped the run would show.
    for (const char* bad : {"notxml", "html", "many", "file-redirect", "endless"})
        blogs.push_back({Feed("/blog/bad-") + bad + "/", {Feed("/bad/") + bad, "", ""}});
    WriteLists(blogs, {EngineUrl()});

    CliRun run = Ping({"--changed"});
    EXPECT_EQ(run.code, 1) << "a failed check fails the run under --fail-on any";
    const auto pings = Received(engine);
    ASSERT_EQ(pings.size(), 1u);
    EXPECT_NE(pings[0]["body"].get<std::string>().find(good), std::string::npos);
    // Starts at 1 because blog 0 is the readable one. Every failed feed must be named with its
    // blog and its address.
    for (size_t b = 1; b < blogs.size(); ++b)
        EXPECT_NE(run.out.find("[news] " + blogs[b].url + "  failed: feed " + blogs[b].data.feed + ": "),
                  std::string::npos)
            << run.out;
    EXPECT_NE(run.out.find("1 of 6 blogs has news; 1 ping: 1 accepted"), std::string::npos) << run.out;

    auto state = ParseNewsState(ReadFileBytes(home.File(kNewsStateFile)));
    ASSERT_TRUE(state);
    // A failed check must leave no state. A stored entry would make the blog look known, and its
    // first readable feed would no longer count as a first check.
    EXPECT_EQ(state->size(), 1u) << "only the blog that was read is stored";
    EXPECT_TRUE(state->contains(good));

    CliRun quiet = Ping({"--changed", "--quiet", "--fail-on", "none", "--json"});
    // The same five checks fail again, but with --fail-on none they no longer affect the exit
    // code. The readable blog was accepted in the run before and adds no line.
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(JsonLines(quiet.out, "news").size(), 5u) << "trouble is shown even when quiet";
    const auto summary = JsonLines(quiet.out, "summary");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0]["news_failed"], 5);
    EXPECT_EQ(summary[0]["news"], 0);
}

// In the run itself: the command line's own output would meet the file size
// limit too.
TEST_F(ChangedRunTest, ANewsStateThatCannotBeWrittenIsSaidAndTheNewsIsNotLost) {
    QuietProgress progress;
    const std::string blog = Feed("/blog/c6/");
    WriteLists({{blog, {Feed("/rss/c6"), "", ""}}}, {EngineUrl()});
    PingRunParams params;
    params.programDir = home.Path();
    params.changedOnly = true;
    // This test calls PingBlogs directly and not through Ping, so it has to clear the recorded
    // requests itself, here and before the second run.
    engine.ForgetLines();
    PingRunSummary full;
    {
        // The limit covers just the run and ends with the block, so the checks and the second run
        // can write normally.
        FileSizeLimit limit(16);  // a full disk for the run's writes
        full = PingBlogs(params, progress);
    }
    // The problem comes back in a field of its own instead of stopping the run: a state that
    // cannot be saved must not cost the blog its ping.
    EXPECT_EQ(full.newsStateProblem, "news-state.json could not be written: File too large");
    EXPECT_EQ(full.blogsWithNews, 1);
    EXPECT_EQ(Received(engine).size(), 1u) << "the blog is pinged all the same";
    EXPECT_FALSE(FileExists(home.File(kNewsStateFile)));

    // Nothing was stored: the next run finds the news again.
    engine.ForgetLines();
    const PingRunSummary next = PingBlogs(params, progress);
    EXPECT_EQ(next.newsStateProblem, "");
    EXPECT_EQ(next.blogsWithNews, 1);
    EXPECT_EQ(Received(engine).size(), 1u);
    EXPECT_TRUE(FileExists(home.File(kNewsStateFile)));
}

// The noun follows the total and the verb either number: "has" is used when the count or the total
// is 1, so 0 of 1 takes "has" while 0 of 12 takes "have".
TEST(NewsCount, Text) {
    EXPECT_EQ(NewsCountText(2, 12), "2 of 12 blogs have news");
    EXPECT_EQ(NewsCountText(1, 12), "1 of 12 blogs has news");
    EXPECT_EQ(NewsCountText(0, 12), "0 of 12 blogs have news");
    EXPECT_EQ(NewsCountText(1, 1), "1 of 1 blog has news");
    EXPECT_EQ(NewsCountText(0, 1), "0 of 1 blog has news");
}

TEST(NewsDue, ByTheLastNewsAndTheEnginesLastAcceptance) {
    const auto news = *ParseUtcTime("2026-12-17T10:00:00Z");
    // The result of a check, the time of the engine's last acceptance if there was one, and
    // whether a ping is due.
    struct Case {
        const char* name;
        bool hasNews, failed;
        std::optional<HistoryClock::time_point> accepted;
        bool due;
    };
    // A failed check outranks everything and fresh news outranks any acceptance. Otherwise the
    // times decide: one second before the news is due, the same second is not. Times are kept in
    // whole seconds, so treating equal ones as due would ping again after an acceptance that
    // followed the check at once.
    const Case cases[] = {
        {"news now goes everywhere", true, false, news + std::chrono::hours(1), true},
        {"a failed check sends nothing", true, true, std::nullopt, false},
        {"never accepted", false, false, std::nullopt, true},
        {"accepted before the news", false, false, news - std::chrono::seconds(1), true},
        {"accepted in the news' second, after the check", false, false, news, false},
        {"accepted after the news", false, false, news + std::chrono::minutes(5), false},
    };
    for (const Case& c : cases) {
        NewsCheck check;
        check.hasNews = c.hasNews;
        check.failed = c.failed;
        check.state.lastNews = "2026-12-17T10:00:00Z";
        EXPECT_EQ(NewsDue(check, c.accepted), c.due) << c.name;
    }
    // Without an acceptance an engine is normally due, but here lastNews is empty as well, so
    // there is nothing to tell it.
    NewsCheck never;
    EXPECT_FALSE(NewsDue(never, std::nullopt)) << "no news was ever found";
}

TEST(IndexNowUrls, TheBlogThenNewLinksOnItsHostEachOnceAtMostTheCap) {
    // The blog comes first and is given its missing scheme. Of the links, the one on another host,
    // the repeat and the empty text are dropped; a different port on the same host is kept.
    EXPECT_EQ(
        IndexNowUrls("blog.example/b/", {"http://blog.example/p1", "https://other.example/p", "http://blog.example/p1",
                                         "http://blog.example:8080/p2", ""}),
        (std::vector<std::string>{"http://blog.example/b/", "http://blog.example/p1", "http://blog.example:8080/p2"}));
    std::vector<std::string> many;
    for (int i = 0; i < 20000; ++i) many.push_back("http://blog.example/p" + std::to_string(i));
    const auto urls = IndexNowUrls("http://blog.example/", many);
    ASSERT_EQ(urls.size(), kMaxIndexNowUrls);
    EXPECT_EQ(urls.front(), "http://blog.example/");
    // The blog takes one place of the cap, so the links p0 to p9998 fill the other 9999 and the
    // total is 10000. Later links are cut off from the end.
    EXPECT_EQ(urls.back(), "http://blog.example/p9998");
}
