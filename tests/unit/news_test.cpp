// Whether a blog has news: the feed reader, the stored check state and the
// check itself against a loopback blog with feeds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "PeerProcess.h"
#include "core/app/BlogList.h"
#include "core/feed/FeedReader.h"
#include "core/feed/NewsCheck.h"
#include "core/feed/NewsState.h"
#include "core/net/PageDownload.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

// Flattens the read items to their ids in feed order, so one expectation over the whole list
// catches a missing, extra or swapped item.
std::vector<std::string> Ids(const FeedRead& read) {
    std::vector<std::string> ids;
    for (const auto& item : read.items) ids.push_back(item.id);
    return ids;
}

// An item without a link still gives an entry, an empty string, so position n here belongs to the
// same item as position n of Ids.
std::vector<std::string> Links(const FeedRead& read) {
    std::vector<std::string> links;
    for (const auto& item : read.items) links.push_back(item.link);
    return links;
}

// ---- the reader ----------------------------------------------------------------

TEST(FeedReader, ItemIdsAndLinksOfEachKind) {
    // ids and links run in parallel: entry n of both describes the nth item the reader keeps, not
    // the nth item in the feed.
    struct Case {
        const char* name;
        std::string feed;
        std::string kind;
        std::vector<std::string> ids, links;
    };
    // In the first case three items go in and two come out: " g1 " is trimmed to "g1", the second
    // item takes its link as its id, and the third has neither and is dropped. In the repeated-id
    // case the link of the second item is not merged into the first, so the expected link stays
    // empty.
    const Case cases[] = {
        {"RSS 2.0: guid, else link; no id at all is skipped",
         "<rss version='2.0'><channel><item><guid> g1 </guid><link>http://b/1</link></item>"
         "<item><link>http://b/2</link></item><item><title>none</title></item></channel></rss>",
         "RSS 2.0",
         {"g1", "http://b/2"},
         {"http://b/1", "http://b/2"}},
        {"Atom: id, else the alternate link's href",
         "<feed xmlns='http://www.w3.org/2005/Atom'><entry><id>tag:a</id><link rel='edit' href='/e'/>"
         "<link href='http://b/a'/></entry><entry><link rel='self' href='http://b/s'/></entry></feed>",
         "Atom",
         {"tag:a", "http://b/s"},
         {"http://b/a", "http://b/s"}},
        {"Atom with a prefix",
         "<a:feed xmlns:a='http://www.w3.org/2005/Atom'><a:entry><a:id>x</a:id></a:entry></a:feed>",
         "Atom",
         {"x"},
         {""}},
        {"RSS 1.0: rdf:about, else link",
         "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' xmlns='http://purl.org/rss/1.0/'>"
         "<channel rdf:about='http://b/'/><item rdf:about='http://b/1'><link>http://b/1l</link></item>"
         "<item><link>http://b/2</link></item></rdf:RDF>",
         "RSS 1.0",
         {"http://b/1", "http://b/2"},
         {"http://b/1l", "http://b/2"}},
        {"a repeated id counts once; entities are read",
         "<rss><channel><item><guid>a&amp;b</guid></item><item><guid>a&amp;b</guid><link>l</link></item>"
         "</channel></rss>",
         "RSS 2.0",
         {"a&b"},
         {""}},
        {"an empty feed", "<rss><channel/></rss>", "RSS 2.0", {}, {}},
    };
    for (const auto& c : cases) {
        const FeedRead read = ReadFeed(c.feed);
        // ASSERT ends the whole test at the first feed that cannot be read, since the lists of a
        // failed read would only add misleading mismatches.
        ASSERT_TRUE(read.ok) << c.name << ": " << read.error;
        EXPECT_EQ(read.kind, c.kind) << c.name;
        EXPECT_EQ(Ids(read), c.ids) << c.name;
        EXPECT_EQ(Links(read), c.links) << c.name;
    }
}

TEST(FeedReader, WhatIsNoFeed) {
    // The entries that stop at "(" leave the parser's own detail unpinned. The third feed breaks
    // off inside an item and fails as a whole, without returning what was read so far. The last
    // one has no root element, so it is reported as not XML rather than as XML of another kind.
    const std::pair<std::string, std::string> cases[] = {
        {"this is { not XML", "not XML ("},
        {"", "not XML ("},
        {"<rss><channel><item>", "not XML ("},
        {"<html><body/></html>", "XML of another kind (its root is <html>)"},
        {"<?xml version='1.0'?><!-- only a comment -->", "not XML (No document element"},
    };
    for (const auto& [bytes, error] : cases) {
        const FeedRead read = ReadFeed(bytes);
        EXPECT_FALSE(read.ok) << bytes;
        // The expected text may stand anywhere in the error, and the full error is printed when it
        // is not found.
        EXPECT_NE(read.error.find(error), std::string::npos) << bytes << ": " << read.error;
    }
}

TEST(FeedReader, ManyItemsKeepTheFirstOnesAndLongIdsAreCut) {
    std::string feed = "<rss><channel>";
    // The guids are the numbers 0 to 99999, so an id also tells the item's position in the feed.
    // With the long one added below, the feed holds 100001 items.
    for (int i = 0; i < 100000; ++i) feed += "<item><guid>" + std::to_string(i) + "</guid></item>";
    feed += "<item><guid>" + std::string(10000, 'x') + "</guid></item></channel></rss>";
    const FeedRead read = ReadFeed(feed);
    ASSERT_TRUE(read.ok);
    // itemCount goes on counting past the cap, while items stops growing at kMaxFeedItems; a
    // caller can tell from the two that a feed was cut.
    EXPECT_EQ(read.itemCount, 100001u);
    // This has to hold before front() and back() are used, which are undefined on an empty vector.
    ASSERT_EQ(read.items.size(), kMaxFeedItems);
    EXPECT_EQ(read.items.front().id, "0");
    // Counting starts at 0, so the last kept id is one below the cap. Together with the front id
    // this shows that the kept items are the first ones in document order.
    EXPECT_EQ(read.items.back().id, std::to_string(kMaxFeedItems - 1));

    // The two guids differ only beyond kMaxFeedIdLength: the first has nothing but x, the second
    // has a y right after the cut. They become equal only if the cut comes before the search for
    // repeated ids.
    const FeedRead longId = ReadFeed("<rss><channel><item><guid>" + std::string(10000, 'x') +
                                     "</guid></item>"
                                     "<item><guid>" +
                                     std::string(kMaxFeedIdLength, 'x') +
                                     "y</guid></item>"
                                     "</channel></rss>");
    ASSERT_EQ(longId.items.size(), 1u) << "cut to the same id, the second counts once";
    EXPECT_EQ(longId.items[0].id, std::string(kMaxFeedIdLength, 'x'));
}

// ---- the stored state --------------------------------------------------------

void WriteBlogList(const TempDir& dir, const std::vector<std::string>& urls) {
    std::string text;
    // A blog takes two lines in the list, its address and then a title, each ended by CR LF. The
    // titles are all alike because only the addresses decide which states are kept.
    for (const auto& url : urls) text += url + "\r\nTitle\r\n";
    WriteFileBytes(dir.File(kBlogListFile), text);
}

TEST(NewsStateFile, CommitsLoadAndDropsBlogsNoLongerListed) {
    TempDir dir;
    // Both blogs have to be listed before anything is committed, since a commit drops the state of
    // a blog that is not in the list.
    WriteBlogList(dir, {"http://a.example/", "http://b.example/"});
    NewsState a;
    // The quotes are part of the ETag's value and have to survive being written into a JSON string
    // and read back.
    a.etag = "\"1\"";
    a.lastModified = "Tue, 14 Nov 2023 22:14:20 GMT";
    a.ids = {"x", "y"};
    a.lastNews = "2026-12-17T09:00:00Z";
    a.newLinks = {"http://a.example/x"};
    NewsState b;
    // b sets nothing but the body hash, so the comparison after loading also covers fields left at
    // their defaults.
    b.bodySha256 = Sha256Hex("page");
    std::string why;
    ASSERT_TRUE(CommitNewsState(dir.Path(), "http://a.example/", a, &why)) << why;
    // The second commit has to add to what the first one wrote; were it to replace the file with b
    // alone, the load below would find one blog instead of two.
    ASSERT_TRUE(CommitNewsState(dir.Path(), "http://b.example/", b, &why)) << why;
    NewsStateLoad load = LoadNewsState(dir.Path());
    EXPECT_EQ(load.notice, "");
    ASSERT_EQ(load.blogs.size(), 2u);
    // operator[] inserts an empty state for an address that is not there, which is why load is not
    // const. A lost blog would then show as an inequality, not as a crash.
    EXPECT_EQ(load.blogs["http://a.example/"], a);
    EXPECT_EQ(load.blogs["http://b.example/"], b);

    // b leaves the list: the next write forgets it.
    WriteBlogList(dir, {"http://a.example/"});
    // a is committed unchanged: the act of writing is what prunes b, not a change in a.
    ASSERT_TRUE(CommitNewsState(dir.Path(), "http://a.example/", a, &why)) << why;
    load = LoadNewsState(dir.Path());
    EXPECT_EQ(load.blogs.size(), 1u);
    EXPECT_TRUE(load.blogs.contains("http://a.example/"));
}

TEST(NewsStateFile, ACorruptFileIsMovedAsideWhole) {
    // The first text lacks its last closing brace and fails as JSON. The third is the same text
    // with the brace added: it parses, but holds a number where an id has to be a string.
    const std::pair<std::string, std::string> cases[] = {
        {"{\"http://a.example/\": {\"ids\": [1]}", "not JSON"},
        {"[]", "not a JSON object of blogs"},
        {"{\"http://a.example/\": {\"ids\": [1]}}", "is not a news state"},
        {"{\"http://a.example/\": {\"etag\": 5}}", "is not a news state"},
    };
    for (const auto& [bytes, reason] : cases) {
        // A new folder for each case keeps a set-aside file of the case before from satisfying the
        // checks below.
        TempDir dir;
        WriteBlogList(dir, {"http://a.example/"});
        WriteFileBytes(dir.File(kNewsStateFile), bytes);
        const NewsStateLoad load = LoadNewsState(dir.Path());
        // One bad entry costs the whole file: no blog is loaded from it, not even in part.
        EXPECT_TRUE(load.blogs.empty()) << bytes;
        EXPECT_NE(load.notice.find(reason), std::string::npos) << bytes << ": " << load.notice;
        EXPECT_NE(load.notice.find("moved to news-state.json.bad"), std::string::npos) << load.notice;
        EXPECT_EQ(ReadFileBytes(dir.File(kNewsStateBadFile)), bytes) << "the old bytes are kept";
        // The original name has to be free again, otherwise the next load would stumble over the
        // same bytes.
        EXPECT_FALSE(FileExists(dir.File(kNewsStateFile)));
    }
}

// ---- the check against a loopback blog ----------------------------------------

class NewsCheckTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // libcurl takes proxies from these variables, and a proxy would carry the requests away
        // from the loopback peer. unsetenv acts on the whole process, so doing it once before the
        // first test is enough.
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
    }
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a peer without a port
        // gives one clear failure instead of many.
        ASSERT_NE(Peer().Port(), 0);
        // The peer outlives a single test. Without this, Requests would also count what earlier
        // tests asked for.
        Peer().ForgetLines();
    }
    static PeerProcess& Peer() { return SharedPeer("feed_site.py"); }
    static std::string At(const std::string& path) { return Peer().BaseUrl() + path; }
    // Changes what the peer serves by way of an ordinary page download. The ASSERT inside returns
    // from this helper only: the calling test is marked as failed but runs on.
    static void Control(const std::string& path) {
        const PageResult r = DownloadPage(PageRequest(At(path)));
        ASSERT_EQ(r.status, 200) << path << ": " << r.error;
    }
    // The record lines of requests to path, the control ones left out.
    static std::vector<std::string> Requests(const std::string& path) {
        // ASSERT cannot be used in a function that returns a value, so a peer that does not settle
        // is recorded and the lines are still returned.
        EXPECT_TRUE(Peer().Settle());
        std::vector<std::string> out;
        // The match is tied to the start of the line and closed by a space. For "/rss/moved" this
        // leaves out both "/moved/rss/moved" and any longer path that begins the same way.
        for (const auto& line : Peer().Lines())
            if (line.rfind("GET " + path + " ", 0) == 0) out.push_back(line);
        return out;
    }
};

TEST_F(NewsCheckTest, AFeedOfEachKindFromFirstCheckToNewItems) {
    for (const std::string kind : {"rss", "atom", "rdf"}) {
        SCOPED_TRACE(kind);
        // The kind is part of the name, so each round has an item list of its own and begins with
        // old-1 alone.
        const std::string name = "blog-" + kind;
        const std::string feedPath = "/" + kind + "/" + name;
        const BlogEntry blog{At("/home/" + name), "Blog"};
        BlogData data;
        // A feed address in the data makes the check read the feed; with an empty BlogData it
        // reads the blog's page instead.
        data.feed = At(feedPath);
        Control("/control/add/" + name + "?id=old-1&link=" + At("/post/old-1"));

        // A first check is news, and names the blog alone.
        const NewsCheck first = CheckBlogForNews(blog, data, std::nullopt, {}, "2026-12-17T09:00:00Z");
        ASSERT_FALSE(first.failed) << first.reason;
        EXPECT_TRUE(first.hasNews);
        EXPECT_TRUE(first.firstCheck);
        // old-1 is in the feed, yet it is not reported as a new link: without an earlier state
        // there is nothing to compare it with.
        EXPECT_TRUE(first.newLinks.empty());
        EXPECT_EQ(first.indexNowUrls, std::vector<std::string>{blog.url});
        EXPECT_EQ(first.state.ids, std::vector<std::string>{"old-1"});
        EXPECT_FALSE(first.state.etag.empty());
        EXPECT_FALSE(first.state.lastModified.empty());
        EXPECT_EQ(first.state.lastNews, "2026-12-17T09:00:00Z");

        // Nothing changed: the request is conditional and the answer 304.
        const NewsCheck same = CheckBlogForNews(blog, data, first.state);
        ASSERT_FALSE(same.failed) << same.reason;
        EXPECT_FALSE(same.hasNews);
        EXPECT_TRUE(same.notModified);
        EXPECT_TRUE(same.indexNowUrls.empty());
        // The whole state has to stay equal, lastNews included, so a check without news does not
        // move the time of the last news.
        EXPECT_EQ(same.state, first.state);
        const auto requests = Requests(feedPath);
        ASSERT_EQ(requests.size(), 2u);
        // With no stored state there is nothing to send, and the record shows a dash for both
        // values. The second request below repeats the stored values exactly as the server gave
        // them.
        EXPECT_EQ(requests[0], "GET " + feedPath + " inm=- ims=-");
        EXPECT_EQ(requests[1], "GET " + feedPath + " inm=" + first.state.etag + " ims=" + first.state.lastModified);

        // Two new items: one on the blog's host, one elsewhere.
        Control("/control/add/" + name + "?id=new-2&link=http://elsewhere.example/new-2");
        Control("/control/add/" + name + "?id=new-3&link=" + At("/post/new-3"));
        // The state is passed in by the caller, not read from disk, so the earlier result serves
        // as the baseline once more.
        const NewsCheck news = CheckBlogForNews(blog, data, first.state, {}, "2026-12-17T10:00:00Z");
        ASSERT_FALSE(news.failed) << news.reason;
        EXPECT_TRUE(news.hasNews);
        EXPECT_FALSE(news.firstCheck);
        // The feed gives the latest addition first, so new-3 comes before new-2 although it was
        // added after it.
        EXPECT_EQ(news.newLinks, (std::vector<std::string>{At("/post/new-3"), "http://elsewhere.example/new-2"}));
        // The link to elsewhere.example counts as new but is not submitted: this list holds the
        // blog itself, followed by the new links on the blog's own host.
        EXPECT_EQ(news.indexNowUrls, (std::vector<std::string>{blog.url, At("/post/new-3")}));
        EXPECT_EQ(news.state.ids, (std::vector<std::string>{"new-3", "new-2", "old-1"}));
        EXPECT_EQ(news.state.newLinks, news.newLinks);
        EXPECT_EQ(news.state.lastNews, "2026-12-17T10:00:00Z");
        // The new validators have to be stored along with the new ids, or the next check would be
        // conditional on an outdated copy.
        EXPECT_NE(news.state.etag, first.state.etag);
    }
}

TEST_F(NewsCheckTest, AFeedBehindARedirectAnswers304TooAndResolvesRelativeLinks) {
    const BlogEntry blog{At("/home/moved"), "Blog"};
    BlogData data;
    // The peer redirects this address to /rss/moved, the path under which the request is looked up
    // further down.
    data.feed = At("/moved/rss/moved");
    Control("/control/add/moved?id=one&link=/post/one");
    const NewsCheck first = CheckBlogForNews(blog, data, std::nullopt);
    ASSERT_FALSE(first.failed) << first.reason;
    const NewsCheck same = CheckBlogForNews(blog, data, first.state);
    ASSERT_FALSE(same.failed) << same.reason;
    EXPECT_TRUE(same.notModified);
    EXPECT_FALSE(same.hasNews);
    // The last request that reached the redirect's target has to carry the stored values; sending
    // them to the first address alone would bring the full feed back instead of a 304.
    EXPECT_EQ(Requests("/rss/moved").back(),
              "GET /rss/moved inm=" + first.state.etag + " ims=" + first.state.lastModified);

    // A relative link is taken relative to where the feed was read.
    Control("/control/add/moved?id=two&link=/post/two");
    const NewsCheck news = CheckBlogForNews(blog, data, first.state);
    ASSERT_FALSE(news.failed) << news.reason;
    // first.state already knows "one", so only "two" is new. Its link "/post/two" becomes the
    // peer's base address plus that path, and being on the blog's host it is submitted as well.
    EXPECT_EQ(news.newLinks, std::vector<std::string>{At("/post/two")});
    EXPECT_EQ(news.indexNowUrls, (std::vector<std::string>{blog.url, At("/post/two")}));
}

TEST_F(NewsCheckTest, ABlogWithoutAFeedByETagLastModifiedAndBodyHash) {
    for (const std::string how : {"etag", "lm", "plain"}) {
        SCOPED_TRACE(how);
        const std::string name = "page-" + how;
        const BlogEntry blog{At("/page/" + how + "/" + name), "Blog"};
        // An empty BlogData names no feed, so the blog's own page is fetched and compared.
        const NewsCheck first = CheckBlogForNews(blog, BlogData{}, std::nullopt);
        ASSERT_FALSE(first.failed) << first.reason;
        EXPECT_TRUE(first.hasNews);
        EXPECT_FALSE(first.fromFeed);
        EXPECT_EQ(first.indexNowUrls, std::vector<std::string>{blog.url});
        // The hash covers the body as it was sent, the final line break included; hashing the
        // split lines would give another value.
        EXPECT_EQ(first.state.bodySha256, Sha256Hex("<title>Blog</title>version 1\n"));

        const NewsCheck same = CheckBlogForNews(blog, BlogData{}, first.state);
        ASSERT_FALSE(same.failed) << same.reason;
        // Only hasNews is checked here, not notModified, because the three ways of noticing an
        // unchanged page need not end in the same kind of answer.
        EXPECT_FALSE(same.hasNews);

        Control("/control/bump/" + name);
        // The baseline is again the state of the first check, so the news can come only from the
        // bump in between.
        const NewsCheck news = CheckBlogForNews(blog, BlogData{}, first.state);
        ASSERT_FALSE(news.failed) << news.reason;
        EXPECT_TRUE(news.hasNews);
        EXPECT_EQ(news.indexNowUrls, std::vector<std::string>{blog.url});
        EXPECT_NE(news.state.bodySha256, first.state.bodySha256);
    }
}

TEST_F(NewsCheckTest, BadFeedsFailClearlyAndKeepWhatWasStored) {
    NewsState stored;
    stored.etag = "\"kept\"";
    stored.ids = {"a", "b"};
    stored.lastNews = "2026-12-01T00:00:00Z";
    TransportLimits limits;
    // The endless feed is expected to end at the size cap. The 20 seconds merely bound the wait in
    // a run where it does not.
    limits.page.timeLimitMs = 20000;
    const std::pair<std::string, std::string> cases[] = {
        {"/bad/notxml", "not XML ("},
        {"/bad/html", "XML of another kind (its root is <html>)"},
        {"/bad/many", "larger than 1024 KiB"},
        {"/bad/file-redirect", "the redirect was refused"},
        {"/bad/endless", "larger than 1024 KiB"},
        {"/bad/missing", "the server answered HTTP 404"},
    };
    for (const auto& [path, reason] : cases) {
        BlogData data;
        data.feed = At(path);
        const NewsCheck check = CheckBlogForNews(BlogEntry{At("/home"), "Blog"}, data, stored, limits);
        EXPECT_TRUE(check.failed) << path;
        EXPECT_FALSE(check.hasNews) << path;
        // rfind with position 0 tests the beginning only. The reason names the configured feed
        // address, in the redirect case too, so the user recognises it.
        EXPECT_EQ(check.reason.rfind("feed " + data.feed + ": ", 0), 0u) << check.reason;
        EXPECT_NE(check.reason.find(reason), std::string::npos) << path << ": " << check.reason;
        // A failed check hands the old state back whole. Were it emptied, the next good check
        // would look like a first one and report news that is none.
        EXPECT_EQ(check.state, stored) << path;
    }
}

TEST_F(NewsCheckTest, ManyItemsUnderALargerCapAreReadAndBounded) {
    TransportLimits limits;
    // 8u << 20 is 8 MiB. The same feed is refused in the test above, where the page cap stays at
    // its default.
    limits.page.sizeCap = 8u << 20;
    BlogData data;
    data.feed = At("/bad/many");
    const NewsCheck check = CheckBlogForNews(BlogEntry{At("/home"), "Blog"}, data, std::nullopt, limits);
    ASSERT_FALSE(check.failed) << check.reason;
    // A larger download cap does not enlarge what is stored: the reader's item cap still bounds
    // the ids, and the first items are the ones kept.
    EXPECT_EQ(check.state.ids.size(), kMaxFeedItems);
    EXPECT_EQ(check.state.ids.front(), "0");
}

}  // namespace
