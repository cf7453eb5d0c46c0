// What a blog holds beyond URL and title: blogs.json, feed discovery,
// IndexNow keys, and the command line's blogs add/set/list --json and
// indexnow key.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogData.h"
#include "core/app/BlogImport.h"
#include "core/app/BlogList.h"
#include "core/app/FeedLink.h"
#include "core/app/IndexNowKey.h"
#include "core/app/TitleScan.h"

using namespace pingtide;
using pingtide::test::CliRun;
using pingtide::test::FileExists;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

// ---- Feed discovery ----------------------------------------------------------

TEST(FeedLink, FirstAlternateFeedLinkOfThePage) {
    const std::string base = "https://blog.example/2026/post.html";
    struct Case {
        const char* name;
        std::string page;
        std::string feed;
    };
    const Case cases[] = {
        {"rss", R"(<link rel="alternate" type="application/rss+xml" href="https://blog.example/feed">)",
         "https://blog.example/feed"},
        {"atom, capitals, unquoted", "<LINK REL=Alternate TYPE=APPLICATION/ATOM+XML HREF=/atom.xml>",
         "https://blog.example/atom.xml"},
        {"rel holds several tokens", "<link rel=\"home\talternate\" type='application/rss+xml' href='f.xml'>",
         "https://blog.example/2026/f.xml"},
        {"type parameters aside", R"(<link rel="alternate" type=" application/rss+xml ; charset=utf-8" href="f">)",
         "https://blog.example/2026/f"},
        {"scheme-relative", R"(<link rel="alternate" type="application/rss+xml" href="//feeds.example/x">)",
         "https://feeds.example/x"},
        {"root-relative with a query", R"(<link rel="alternate" type="application/rss+xml" href="/?feed=rss2">)",
         "https://blog.example/?feed=rss2"},
        {"entities decoded, a bare &copy= is a query",
         R"(<link rel="alternate" type="application/rss+xml" href="/f?a=1&amp;b=&#50;&copy=3">)",
         "https://blog.example/f?a=1&b=2&copy=3"},
        {"white space around and line breaks inside the href",
         "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"  /fe\ned \">", "https://blog.example/feed"},
        {"first match wins",
         R"(<link rel="alternate" type="application/atom+xml" href="/one"><link rel="alternate" type="application/rss+xml" href="/two">)",
         "https://blog.example/one"},
        {"first attribute of a name counts",
         R"(<link rel="alternate" type="application/rss+xml" href="/first" href="/second">)",
         "https://blog.example/first"},
        {"a '>' inside quotes does not end the tag",
         R"(<link title="a>b" rel="alternate" type="application/rss+xml" href="/q">)", "https://blog.example/q"},
        {"other types and rels pass",
         R"(<link rel="alternate" type="text/html" href="/a"><link rel="alternates" type="application/rss+xml" href="/b"><link rel="stylesheet" type="application/rss+xml" href="/c"><link rel="alternate" type="application/rss+xml" href="/d">)",
         "https://blog.example/d"},
        {"a link without href or with an empty one passes",
         R"(<link rel="alternate" type="application/rss+xml"><link rel="alternate" type="application/rss+xml" href=" "><link rel="alternate" type="application/rss+xml" href="/e">)",
         "https://blog.example/e"},
        {"only http and https are kept",
         R"x(<link rel="alternate" type="application/rss+xml" href="javascript:alert(1)"><link rel="alternate" type="application/rss+xml" href="feed://x.example/"><link rel="alternate" type="application/rss+xml" href="ftp://x.example/f"><link rel="alternate" type="application/rss+xml" href="http://ok.example/f">)x",
         "http://ok.example/f"},
        {"not in a comment, a script or a style",
         "<!-- <link rel=alternate type=application/rss+xml href=/c> --><script>\"<link rel=alternate "
         "type=application/rss+xml href=/s>\"</script><style><link rel=alternate type=application/rss+xml "
         "href=/y></style><link rel=alternate type=application/rss+xml href=/real>",
         "https://blog.example/real"},
        {"an <a> is no <link>", R"(<a rel="alternate" type="application/rss+xml" href="/a">)", ""},
        {"a <linkx> is no <link>", R"(<linkx rel="alternate" type="application/rss+xml" href="/a">)", ""},
        {"none", "<html><head><title>x</title></head></html>", ""},
        {"the page ends inside the tag", R"(<link rel="alternate" type="application/rss+xml" href="/f)", ""},
        {"the page ends inside a comment", "<!-- <link rel=alternate type=application/rss+xml href=/c>", ""},
        {"a space in the href is encoded", R"(<link rel="alternate" type="application/rss+xml" href="/my feed">)",
         "https://blog.example/my%20feed"},
    };
    // All rows share one base, and the row's name goes into the message, since the pages alone are
    // hard to tell apart in a failure.
    for (const auto& c : cases) EXPECT_EQ(FindFeedLink(c.page, base), c.feed) << c.name;
}

// Nothing here measures time. A scan that went back over its input would show as a run that hardly
// ends: 4 << 20 is 4194304 characters, and reading the rest again from each of them would take
// trillions of steps. The expected values also show that such a page does not hide a good link
// behind the bulk.
TEST(FeedLink, HostilePagesEndQuickly) {
    const std::string link = R"(<link rel="alternate" type="application/rss+xml" href="/f">)";
    // Megabytes of one attribute, of '<', of unclosed tags: each read once.
    EXPECT_EQ(FindFeedLink("<meta content=\"" + std::string(4 << 20, 'x') + "\">" + link, "http://b.example/"),
              "http://b.example/f");
    // A '<' followed by another '<' opens no tag, so the scan has to move on one character at a
    // time and still see the real link after the last of them.
    EXPECT_EQ(FindFeedLink(std::string(4 << 20, '<') + link, "http://b.example/"), "http://b.example/f");
    // The single quote opened here is not closed again: the appended link holds double quotes
    // only. The link is therefore part of the href value, the page ends inside the tag, and
    // nothing is found.
    EXPECT_EQ(FindFeedLink("<a href='" + std::string(4 << 20, '<') + link, "http://b.example/"), "");
    std::string tags;
    // These are complete link tags of 12 characters each, about 2.4 million in all. Each has to be
    // read and passed over for want of rel, type and href, without ending the search.
    for (int i = 0; i < 200000; ++i) tags += "<link a=b c>";
    EXPECT_EQ(FindFeedLink(tags + link, "http://b.example/"), "http://b.example/f");
    // A base that is no URL resolves nothing.
    EXPECT_EQ(FindFeedLink(link, "not a url"), "");
}

TEST(FeedLink, TypedFeedAddresses) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://blog.example/feed", "https://blog.example/feed"},
        {"  blog.example/feed ", "http://blog.example/feed"},
        {"ftp://blog.example/feed", ""},
        {"https://blog.example/a feed", ""},
        {"https://blog.example/\nx", ""},
        {"", ""},
        {"feed", "http://feed"},
    };
    for (const auto& [typed, usable] : cases) EXPECT_EQ(UsableFeedUrl(typed), usable) << typed;
}

// ---- IndexNow keys -------------------------------------------------------------

TEST(IndexNowKey, WhatAKeyMayHold) {
    // The second text is a part of the expected message, and an empty one means that the key is
    // accepted. Lengths 7, 8, 128 and 129 lie on both sides of each limit. Printable characters
    // are shown in quotes, others as a byte in hex, and the first bad byte is the one named: 0xC3
    // of the two-byte letter. That literal is split because the digits 1234 would otherwise be
    // read as part of the \xA9 escape.
    const std::pair<std::string, std::string> cases[] = {
        {"abcd1234", ""},
        {"A-b-C-0-9-Z", ""},
        {std::string(128, 'k'), ""},
        {"abc1234", "8 to 128 characters long; this one has 7"},
        {std::string(129, 'k'), "this one has 129"},
        {"", "this one has 0"},
        {"abcd_1234", "this one holds '_'"},
        {"abcd 1234", "this one holds 0x20"},
        {"abcd1234\n", "this one holds 0x0A"},
        {"abcd\xC3\xA9"
         "1234",
         "this one holds 0xC3"},
    };
    // The accepted keys need a comparison of their own: searching for an empty text succeeds in
    // any message, so find alone would let a refusal pass.
    for (const auto& [key, problem] : cases) {
        const std::string got = IndexNowKeyProblem(key);
        if (problem.empty()) EXPECT_EQ(got, "") << key;
        else EXPECT_NE(got.find(problem), std::string::npos) << key << ": " << got;
    }
}

// The set drops duplicates, so 50 entries at the end mean that no key came twice.
TEST(IndexNowKey, NewKeysAre32HexDigitsAndDiffer) {
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        const std::string key = NewIndexNowKey();
        // regex_match has to cover the whole key, so a longer key or one with a line break at its
        // end fails here.
        EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{32}"))) << key;
        // What the generator makes must also pass the check for typed keys, or a user could not
        // store the key that the program gave out.
        EXPECT_EQ(IndexNowKeyProblem(key), "");
        keys.insert(key);
    }
    EXPECT_EQ(keys.size(), 50u);
}

// ---- blogs.json ---------------------------------------------------------------

const std::string kList = "http://a.example/\r\nA\r\nhttp://b.example/\r\nB\r\n";

// Gives each test a fresh directory with two listed blogs and no blogs.json. The list has to be
// there first, because data for a URL outside it is not kept. Tests that need another list or a
// damaged store write over these files themselves.
class BlogDataStore : public ::testing::Test {
protected:
    // Runs before each test, so a test that removes or renames blogs does not change what the next
    // one starts with.
    void SetUp() override { WriteFileBytes(File(kBlogListFile), kList); }
    std::string File(const std::string& name) const { return m_home.File(name); }
    std::string Dir() const { return m_home.Path(); }
    TempDir m_home;
};

TEST_F(BlogDataStore, SetLoadAndTheFileItWrites) {
    // A store that does not exist counts as one without entries, not as an unreadable one.
    EXPECT_TRUE(LoadBlogData(Dir()).blogs.empty());
    EXPECT_FALSE(FileExists(File(kBlogDataFile))) << "reading makes no store";
    std::string why;
    // The braces fill the data in the order feed, IndexNow key, key location, as the file's text
    // further down shows. An empty text means that the blog has no such value.
    ASSERT_TRUE(SetBlogData(Dir(), "http://a.example/", {"http://a.example/feed", "abcdefgh", ""}, &why)) << why;
    ASSERT_TRUE(SetBlogData(Dir(), "http://b.example/", {"", "", "https://b.example/k.txt"}, &why)) << why;
    const BlogDataLoad load = LoadBlogData(Dir());
    // A notice is set when the store had to be moved aside, so an empty one says that the file
    // just written could be read back.
    EXPECT_EQ(load.notice, "");
    const BlogDataMap expected = {{"http://a.example/", {"http://a.example/feed", "abcdefgh", ""}},
                                  {"http://b.example/", {"", "", "https://b.example/k.txt"}}};
    EXPECT_EQ(load.blogs, expected);
    // The bytes are compared, not the parsed JSON, to hold the layout as well: two spaces per
    // level, a newline at the end, and no member at all for an empty value, so b.example has
    // neither feed nor indexnowKey.
    EXPECT_EQ(ReadFileBytes(File(kBlogDataFile)),
              "{\n"
              "  \"http://a.example/\": {\n"
              "    \"feed\": \"http://a.example/feed\",\n"
              "    \"indexnowKey\": \"abcdefgh\"\n"
              "  },\n"
              "  \"http://b.example/\": {\n"
              "    \"keyLocation\": \"https://b.example/k.txt\"\n"
              "  }\n"
              "}\n");
    EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), kList) << "the blog list is never touched";
    // Setting empty data takes the entry away; no temporary file is left.
    ASSERT_TRUE(SetBlogData(Dir(), "http://b.example/", {}, &why)) << why;
    // The entry itself must be gone, not just its values: count is 0, where an entry with three
    // empty fields would give 1.
    EXPECT_EQ(LoadBlogData(Dir()).blogs.count("http://b.example/"), 0u);
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
        const std::string name = entry.path().filename().string();
        // The lock file may stay behind after a write. Any name other than these three kinds is
        // something a write should have renamed or removed.
        EXPECT_TRUE(name == kBlogListFile || name == kBlogDataFile || name.ends_with(".lock")) << name;
    }
}

TEST_F(BlogDataStore, OnlyListedBlogsKeepDataAndUnknownMembersStay) {
    // The store starts with a null feed, which counts as no feed and not as damage, with a member
    // the program does not know (feedState), and with a blog that is not in the list.
    WriteFileBytes(File(kBlogDataFile),
                   R"({"http://a.example/": {"feed": null, "indexnowKey": "abcdefgh", "feedState": {"etag": "x"}},
                       "http://gone.example/": {"feed": "http://gone.example/f"}})");
    std::string why;
    // Setting one blog rewrites the whole file, and that is when the other entries are checked
    // against the list: gone.example falls out although this call does not name it.
    ASSERT_TRUE(SetBlogData(Dir(), "http://b.example/", {"http://b.example/f", "", ""}, &why)) << why;
    // An entry for a blog that is not listed is dropped; one that is keeps what this version does not know.
    EXPECT_TRUE(SetBlogData(Dir(), "http://new.example/", {"http://new.example/f", "", ""}, &why)) << why;
    // The call for new.example returned true and still kept nothing. True means that no write
    // failed, so a caller who needs the data kept has to add the blog to the list first.
    EXPECT_EQ(LoadBlogData(Dir()).blogs.count("http://new.example/"), 0u);
    // The file itself is parsed, to see the member that the program only carries along.
    const auto doc = nlohmann::json::parse(ReadFileBytes(File(kBlogDataFile)));
    // The two are a.example, carried over, and b.example, set above. gone.example and new.example
    // are both missing from the list and so from the store.
    EXPECT_EQ(doc.size(), 2u) << doc.dump();
    EXPECT_EQ(doc["http://a.example/"]["feedState"]["etag"], "x");
    EXPECT_EQ(doc["http://a.example/"]["indexnowKey"], "abcdefgh");
    EXPECT_FALSE(doc.contains("http://gone.example/"));
}

// An unreadable store is moved aside with a message, never silently
// replaced, and the blog list is never touched.
TEST_F(BlogDataStore, AnUnreadableStoreIsMovedAsideAndLosesNoBlog) {
    // The reason is only the part of the notice that differs between cases; the fixed text around
    // it is checked in the loop.
    struct Case {
        const char* name;
        std::string bytes;
        std::string reason;
    };
    // These fail at different stages. Some are no JSON at all, where a byte 0xFF cannot occur in
    // UTF-8 and 5e555 is beyond the range of a double, about 1.8e308. Others parse but have the
    // wrong shape, such as a key given as a number. The last is well-formed, but its 100 arrays
    // within two objects go past the depth allowed.
    const Case cases[] = {
        {"not JSON", "{\"http://a.example/\": {\"feed\": ", "not JSON"},
        {"garbage", "\x89PNG\r\n", "not JSON"},
        {"empty", "", "not JSON"},
        {"not UTF-8", "{\"http://a.example/\": {\"feed\": \"\xff\"}}", "not JSON"},
        {"a number out of range", R"({"http://a.example/": {"x": 5e555}})", "not JSON: a number out of range"},
        {"an array", "[1, 2]", "not a JSON object of blogs"},
        {"an entry that is not an object", R"({"http://a.example/": "http://a.example/feed"})", "is not an object"},
        {"a field that is not text", R"({"http://a.example/": {"indexnowKey": 12345678}})",
         "the indexnowKey of http://a.example/ is not text"},
        {"nested too deeply", "{\"http://a.example/\": {\"x\": " + std::string(100, '[') + std::string(100, ']') + "}}",
         "nested too deeply"},
    };
    // One bad entry or field condemns the whole file: no blog's data is taken from it, even where
    // the rest could be read.
    for (const auto& c : cases) {
        // Written anew in each round, so that the move has to replace an existing file every time,
        // the first round included.
        WriteFileBytes(File(kBlogDataBadFile), "an older one");
        WriteFileBytes(File(kBlogDataFile), c.bytes);
        const BlogDataLoad load = LoadBlogData(Dir());
        EXPECT_TRUE(load.blogs.empty()) << c.name;
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // notice begins with the text.
        EXPECT_EQ(load.notice.rfind("blogs.json could not be read (", 0), 0u) << c.name << ": " << load.notice;
        EXPECT_NE(load.notice.find(c.reason), std::string::npos) << c.name << ": " << load.notice;
        EXPECT_TRUE(load.notice.ends_with("); it was moved to blogs.json.bad")) << load.notice;
        // The file is moved and not copied. If it stayed, the next load would stumble over it
        // again and report it once more.
        EXPECT_FALSE(FileExists(File(kBlogDataFile))) << c.name;
        // The bytes must arrive unchanged, since this file is then the only place where the old
        // data still exists.
        EXPECT_EQ(ReadFileBytes(File(kBlogDataBadFile)), c.bytes) << c.name << ": the older .bad is replaced";
        EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), kList) << c.name;
    }
    // Not a regular file: a folder takes the place of an older .bad file too.
    std::filesystem::create_directory(File(kBlogDataFile));
    // At this point blogs.json.bad is a plain file left by the last case. A folder cannot be
    // renamed onto a file, so the old one has to go first. The file inside shows whether the
    // folder arrives with its contents.
    WriteFileBytes(File(kBlogDataFile) + "/inside", "x");
    std::string why, notice;
    // Here the write meets the bad store, not a load. It moves the store aside, reports that
    // through notice, begins a new one and still succeeds, so why stays for real failures.
    ASSERT_TRUE(SetBlogData(Dir(), "http://a.example/", {"http://a.example/f", "", ""}, &why, &notice)) << why;
    EXPECT_EQ(notice, "blogs.json could not be read (it is not a regular file); it was moved to blogs.json.bad");
    EXPECT_TRUE(FileExists(File(kBlogDataBadFile) + "/inside"));
    EXPECT_EQ(LoadBlogData(Dir()).blogs.at("http://a.example/").feed, "http://a.example/f");
    EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), kList);
}

TEST_F(BlogDataStore, RemovingABlogDropsItsEntry) {
    // Two lines now share one URL and differ in title only. Data is kept by URL, so both use the
    // same entry in the store.
    WriteFileBytes(File(kBlogListFile), kList + "http://a.example/\r\nA again\r\n");
    std::string why;
    ASSERT_TRUE(SetBlogData(Dir(), "http://a.example/", {"http://a.example/f", "", ""}, &why)) << why;
    ASSERT_TRUE(SetBlogData(Dir(), "http://b.example/", {"http://b.example/f", "", ""}, &why)) << why;
    // The window's Remove takes one of two blogs with that URL: the other keeps the data.
    ASSERT_EQ(RemoveBlogEntry(Dir(), {"http://a.example/", "A"}, &why), 1) << why;
    EXPECT_EQ(LoadBlogData(Dir()).blogs.count("http://a.example/"), 1u);
    // This was the last blog with that URL, so the entry has to go with it. Otherwise a blog added
    // later under the same URL would inherit the old feed and key.
    ASSERT_EQ(RemoveBlogEntry(Dir(), {"http://a.example/", "A again"}, &why), 1) << why;
    EXPECT_EQ(LoadBlogData(Dir()).blogs.count("http://a.example/"), 0u);
    // RemoveBlogs goes by URL alone and returns how many blogs it took out, 1 here.
    ASSERT_EQ(RemoveBlogs(Dir(), "http://b.example/", &why), 1) << why;
    EXPECT_TRUE(LoadBlogData(Dir()).blogs.empty());

    // A removal leaves an unreadable store as it is: whoever reads it next says so.
    WriteFileBytes(File(kBlogListFile), kList);
    WriteFileBytes(File(kBlogDataFile), "not json");
    ASSERT_EQ(RemoveBlogs(Dir(), "http://b.example/", &why), 1) << why;
    // The removal still counts as done. The entry for b.example cannot be taken out of a store
    // that does not parse, and its bytes stay for the next reader to move aside and report.
    EXPECT_EQ(ReadFileBytes(File(kBlogDataFile)), "not json");
    EXPECT_FALSE(FileExists(File(kBlogDataBadFile)));
}

TEST_F(BlogDataStore, SetBlogTitlesKeepsTheOtherLines) {
    // The list mixes what an edited file may hold: a blank line, line ends without a carriage
    // return, and no line end after the last title.
    WriteFileBytes(File(kBlogListFile), "http://a.example/\r\nA\r\n\r\nhttp://b.example/\nB\nhttp://a.example/\r\nA2");
    std::string why;
    // A line break in a title would split it in two and shift every pair of lines after it. Each
    // of the two characters becomes a space, so "New\r\nTitle" is written with two spaces. The
    // result 2 is the number of blogs changed, as a.example is listed twice.
    EXPECT_EQ(SetBlogTitles(Dir(), "http://a.example/", "New\r\nTitle", &why), 2) << why;
    EXPECT_EQ(ReadFileBytes(File(kBlogListFile)),
              "http://a.example/\r\nNew  Title\r\nhttp://b.example/\r\nB\r\nhttp://a.example/\r\nNew  Title\r\n");
    const std::string before = ReadFileBytes(File(kBlogListFile));
    // Only the case of the host differs, and that is enough for no match. Matching an address as a
    // user types it is left to the command line's blogs set. With 0 changes the file keeps its
    // bytes.
    EXPECT_EQ(SetBlogTitles(Dir(), "http://A.example/", "x", &why), 0) << "exact URLs only";
    EXPECT_EQ(ReadFileBytes(File(kBlogListFile)), before);
}

// ---- against the loopback page server ------------------------------------------

class FeedPages : public ::testing::Test {
protected:
    // The variable is set for look-ups made within the test process itself. Commands started
    // through Cli get the same cache directory in their own environment.
    void SetUp() override {
        setenv("XDG_CACHE_HOME", m_cache.Path().c_str(), 1);
        ASSERT_GT(m_peer.Port(), 0);
        // The page server is shared between tests. Without this, requests from an earlier test
        // would be counted in this one and the exact counts would fail.
        m_peer.ForgetLines();
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    std::string Url(const std::string& path) { return m_peer.BaseUrl() + path; }
    // Whole lines are compared, so a request for the same path with a query is not counted, nor is
    // a longer path that begins with this one.
    int Requests(const std::string& path) {
        const auto lines = m_peer.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), "GET " + path));
    }
    // Each call is a new process on the same home directory. What one command stored can reach the
    // next only through the files, so a sequence of calls also tests saving and loading.
    CliRun Cli(const std::vector<std::string>& args) {
        return pingtide::test::RunCliProcess(args,
                                             {{"PINGTIDE_HOME", m_home.Path()}, {"XDG_CACHE_HOME", m_cache.Path()}});
    }
    // Expects one JSON object per line and returns them in the order of the list, so tests can
    // pick a blog by the order of adding. Text that does not parse throws and fails the test.
    std::vector<nlohmann::json> ListJson() {
        const CliRun list = Cli({"blogs", "list", "--json"});
        EXPECT_EQ(list.code, 0) << list.err;
        std::vector<nlohmann::json> blogs;
        size_t start = 0;
        // For "x\ny\n" the ends are 1 and 3 and the starts 0 and 2. The search from 4 finds
        // nothing and ends the loop, so no empty text reaches the parser.
        for (size_t end; (end = list.out.find('\n', start)) != std::string::npos; start = end + 1)
            blogs.push_back(nlohmann::json::parse(list.out.substr(start, end - start)));
        return blogs;
    }

    TempDir m_home, m_cache;
    PeerProcess& m_peer = pingtide::test::SharedPeer("web_pages.py");
};

TEST_F(FeedPages, TheTitleLookUpFindsTheFeedInTheSamePage) {
    struct Case {
        std::string path, title, feed;
    };
    // The expected feeds are absolute, although the pages may give them relative. An empty feed
    // stands for a page with a title and no usable feed link.
    const Case cases[] = {
        {"/feed/relative", "Feed Blog", Url("/feed/feed.xml?a=1&copy=2")},
        {"/feed/moved", "Moved", Url("/feed/sub/atom")},  // resolved where the redirect ended
        {"/feed/none", "No Feed", ""},
        {"/feed/huge-attribute", "Huge", Url("/huge.xml")},
        {"/feed/unterminated", "Open", ""},
        {"/plain", "Plain Title", ""},
    };
    for (const auto& c : cases) {
        const TitleLookup lookup = LookUpPageTitle(Url(c.path));
        // The outcome speaks of the title only: /feed/none and /plain count as found with an empty
        // feed, so a caller has to look at feed separately.
        EXPECT_EQ(lookup.outcome, TitleLookup::kFound) << c.path;
        EXPECT_EQ(lookup.title, c.title) << c.path;
        EXPECT_EQ(lookup.feed, c.feed) << c.path;
        // Each path is in the table once and the counts start at zero, so a second download for
        // the feed would show as 2.
        EXPECT_EQ(Requests(c.path), 1) << c.path << ": one download for title and feed";
    }
    EXPECT_EQ(LookUpPageTitle(Url("/missing")).feed, "");
}

TEST_F(FeedPages, BlogsAddStoresTheGivenOrFoundFeedAndListJsonShowsIt) {
    // Found on the page read for the title, and on a page read only for its feed.
    CliRun found = Cli({"blogs", "add", Url("/feed/relative")});
    EXPECT_EQ(found.code, 0) << found.err;
    // Two lines come out, one for the blog and one for the feed. The feed line matters because the
    // user did not type that address and can check it here.
    EXPECT_EQ(found.out,
              "Added " + Url("/feed/relative") + "\tFeed Blog\nFeed\t" + Url("/feed/feed.xml?a=1&copy=2") + "\n");
    CliRun titled = Cli({"blogs", "add", Url("/feed/moved"), "My Title"});
    EXPECT_EQ(titled.code, 0) << titled.err;
    // The title was given, so this one request was made for the feed alone.
    EXPECT_EQ(Requests("/feed/moved"), 1);
    // Given: nothing is read; the options take "=" too.
    CliRun given = Cli({"blogs", "add", Url("/feed/none"), "Given", "--feed=feeds.example/given", "--indexnow-key",
                        "Key-0123456789", "--key-location", "https://keys.example/k.txt"});
    EXPECT_EQ(given.code, 0) << given.err;
    // With both title and feed given there is nothing left to find, so the page is not asked for
    // at all.
    EXPECT_EQ(Requests("/feed/none"), 0);
    CliRun plain = Cli({"blogs", "add", Url("/plain"), "Plain"});
    EXPECT_EQ(plain.code, 0) << plain.err;

    const auto blogs = ListJson();
    ASSERT_EQ(blogs.size(), 4u);
    const nlohmann::json null;
    // The whole object is compared: a value the blog does not have is listed as null and not left
    // out, so a script can rely on all five members.
    EXPECT_EQ(blogs[0], (nlohmann::json{{"url", Url("/feed/relative")},
                                        {"title", "Feed Blog"},
                                        {"feed", Url("/feed/feed.xml?a=1&copy=2")},
                                        {"indexnowKey", null},
                                        {"keyLocation", null}}));
    EXPECT_EQ(blogs[1]["feed"], Url("/feed/sub/atom"));
    EXPECT_EQ(blogs[1]["title"], "My Title");
    // The feed was given without a scheme, and what is stored is the completed address, not the
    // typed one.
    EXPECT_EQ(blogs[2]["feed"], "http://feeds.example/given");
    EXPECT_EQ(blogs[2]["indexnowKey"], "Key-0123456789");
    EXPECT_EQ(blogs[2]["keyLocation"], "https://keys.example/k.txt");
    EXPECT_EQ(
        blogs[3],
        (nlohmann::json{
            {"url", Url("/plain")}, {"title", "Plain"}, {"feed", null}, {"indexnowKey", null}, {"keyLocation", null}}));
    // The two columns stay as they were.
    EXPECT_EQ(Cli({"blogs", "list"}).out, Url("/feed/relative") + "\tFeed Blog\n" + Url("/feed/moved") +
                                              "\tMy Title\n" + Url("/feed/none") + "\tGiven\n" + Url("/plain") +
                                              "\tPlain\n");
}

TEST_F(FeedPages, AFeedLookUpThatFailsIsAWarningOnly) {
    // A port on which nothing answers stands for a blog that is down at the moment.
    const pingtide::test::ClosedPort gone;
    ASSERT_GT(gone.Port(), 0);
    const std::string url = gone.BaseUrl() + "/blog";
    CliRun added = Cli({"blogs", "add", url, "Down For Now"});
    EXPECT_EQ(added.code, 0) << added.err;
    // The blog is listed all the same, since the title was given. The warning goes to the error
    // stream, so the output holds just the Added line, with no Feed line.
    EXPECT_EQ(added.out, "Added " + url + "\tDown For Now\n");
    EXPECT_NE(added.err.find("warning: the page " + url + " could not be read"), std::string::npos) << added.err;
    EXPECT_FALSE(FileExists(m_home.File(kBlogDataFile))) << "nothing to store";
}

TEST_F(FeedPages, RefusedValuesStoreNothing) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::string blog = Url("/feed/none");
    // Code 2 stands for a command line that is put together wrongly, code 1 for one that is well
    // formed but has a value or blog that is refused. The first blog is not listed either, as
    // every add here fails, so its set rows show that options are checked before the URL is looked
    // up. "bad key!" has exactly 8 characters, so its length passes and the space is named.
    const Case cases[] = {
        {{"blogs", "add", blog, "T", "--indexnow-key", "short"}, 1, "8 to 128 characters long; this one has 5"},
        {{"blogs", "add", blog, "T", "--indexnow-key", "no_underscores"}, 1, "this one holds '_'"},
        {{"blogs", "add", blog, "T", "--indexnow-key", std::string(129, 'a')}, 1, "this one has 129"},
        {{"blogs", "add", blog, "T", "--feed", "ftp://x.example/f"},
         1,
         "The feed URL must be an http or https address"},
        {{"blogs", "add", blog, "T", "--key-location", "a b"}, 1, "The key location must be an http or https address"},
        {{"blogs", "add", blog, "T", "--title", "x"}, 2, "blogs add does not take --title"},
        {{"blogs", "add", blog, "T", "--feed"}, 2, "--feed needs a value"},
        {{"blogs", "add", blog, "T", "--json=1"}, 2, "--json takes no value"},
        {{"blogs", "set", blog, "--indexnow-key", "bad key!"}, 1, "this one holds 0x20"},
        {{"blogs", "set", blog, "--feed", "x", "--no-feed"}, 2, "--feed and --no-feed"},
        {{"blogs", "set", blog, "--indexnow-key", "abcdefgh", "--no-indexnow-key"}, 2, "--no-indexnow-key"},
        {{"blogs", "set", blog}, 2, "blogs set needs something to change"},
        {{"blogs", "set", blog, "--title", ""}, 1, "Please enter the blog Title."},
        {{"blogs", "set", "http://not-listed.example/", "--no-feed"},
         1,
         "no blog has the URL http://not-listed.example/"},
        {{"blogs", "list", "extra"}, 2, "blogs list takes no arguments"},
    };
    for (const auto& c : cases) {
        const CliRun run = Cli(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Checked after each row, because the rows share one home directory and a later row could
        // hide which one wrote the store.
        EXPECT_FALSE(FileExists(m_home.File(kBlogDataFile))) << c.args.back();
    }
    // The rows without --feed would lead to a look-up if they were accepted. A count of 0 shows
    // that the values are checked before the page is asked for.
    EXPECT_EQ(Requests("/feed/none"), 0) << "nothing is read for a refused value";
}

TEST_F(FeedPages, BlogsSetChangesAListedBlog) {
    // The order of these two commands fixes the indexes used below: blogs[0] is the one with the
    // found feed, blogs[1] is /plain.
    ASSERT_EQ(Cli({"blogs", "add", Url("/feed/relative")}).code, 0);
    ASSERT_EQ(Cli({"blogs", "add", Url("/plain"), "Plain"}).code, 0);
    const std::string listBefore = ReadFileBytes(m_home.File(kBlogListFile));

    // Named as a user types it (letter case, trailing '/'): the list's spelling is the key.
    std::string typed = Url("/PLAIN/");
    CliRun set = Cli({"blogs", "set", typed, "--feed", "https://plain.example/feed", "--indexnow-key=abcdefgh12"});
    EXPECT_EQ(set.code, 0) << set.err;
    // The answer names the blog as the list spells it, not as typed. Data stored under the typed
    // spelling would belong to no listed blog and be dropped.
    EXPECT_EQ(set.out, "Changed " + Url("/plain") + "\n");
    EXPECT_EQ(ReadFileBytes(m_home.File(kBlogListFile)), listBefore) << "no title given, the list stays";
    auto blogs = ListJson();
    EXPECT_EQ(blogs[1]["feed"], "https://plain.example/feed");
    EXPECT_EQ(blogs[1]["indexnowKey"], "abcdefgh12");

    EXPECT_EQ(
        Cli({"blogs", "set", Url("/plain"), "--key-location", "https://plain.example/k.txt", "--title", "Plain Again"})
            .code,
        0);
    // A title lives in the list and not in the store, so this option is the one that rewrites the
    // list. The other blog's lines come through unchanged.
    EXPECT_EQ(ReadFileBytes(m_home.File(kBlogListFile)),
              Url("/feed/relative") + "\r\nFeed Blog\r\n" + Url("/plain") + "\r\nPlain Again\r\n");
    blogs = ListJson();
    EXPECT_EQ(blogs[1]["keyLocation"], "https://plain.example/k.txt");
    EXPECT_EQ(blogs[1]["indexnowKey"], "abcdefgh12") << "what is not named stays";

    // No option here names the key location that was set above, yet it is null afterwards: taking
    // the key away takes its location along, since a location without a key is of no use.
    EXPECT_EQ(Cli({"blogs", "set", Url("/plain"), "--no-indexnow-key", "--no-feed"}).code, 0);
    EXPECT_EQ(Cli({"blogs", "set", Url("/feed/relative"), "--no-feed"}).code, 0);
    blogs = ListJson();
    for (const auto& blog : blogs) {
        EXPECT_TRUE(blog["feed"].is_null()) << blog.dump();
        EXPECT_TRUE(blog["indexnowKey"].is_null()) << blog.dump();
        EXPECT_TRUE(blog["keyLocation"].is_null()) << blog.dump();
    }
    // Once the last value is gone the store holds an empty object. The file stays, and blogs
    // without values leave no empty entries in it.
    EXPECT_EQ(ReadFileBytes(m_home.File(kBlogDataFile)), "{}\n");

    // Removed and added again, a blog starts from its own data.
    EXPECT_EQ(Cli({"blogs", "set", Url("/plain"), "--indexnow-key", "abcdefgh12"}).code, 0);
    EXPECT_EQ(Cli({"blogs", "remove", Url("/plain")}).code, 0);
    EXPECT_EQ(Cli({"blogs", "add", Url("/plain"), "Plain"}).code, 0);
    // The blog was added at the end again, so its index is still 1. A key here would mean that the
    // removal had left the old entry behind.
    EXPECT_TRUE(ListJson()[1]["indexnowKey"].is_null());
}

TEST_F(FeedPages, ACorruptStoreIsReportedAndLosesNoBlog) {
    ASSERT_EQ(Cli({"blogs", "add", Url("/plain"), "Plain"}).code, 0);
    const std::string listBefore = ReadFileBytes(m_home.File(kBlogListFile));
    // The text breaks off after the colon, like a file whose writing was cut short.
    WriteFileBytes(m_home.File(kBlogDataFile), "{\"broken\": ");
    const CliRun list = Cli({"blogs", "list", "--json"});
    // Listing succeeds without the store, because URLs and titles come from the blog list. The
    // notice goes to the error stream, which keeps the output readable as JSON.
    EXPECT_EQ(list.code, 0);
    EXPECT_NE(list.err.find("blogs.json could not be read (not JSON"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("it was moved to blogs.json.bad"), std::string::npos) << list.err;
    EXPECT_NE(list.out.find(Url("/plain")), std::string::npos);
    EXPECT_EQ(ReadFileBytes(m_home.File(kBlogDataBadFile)), "{\"broken\": ");
    EXPECT_EQ(ReadFileBytes(m_home.File(kBlogListFile)), listBefore);
    // The listing has already moved the bad file away, so this command starts a new store and
    // needs no repair by hand.
    EXPECT_EQ(Cli({"blogs", "set", Url("/plain"), "--indexnow-key", "abcdefgh"}).code, 0);
    EXPECT_EQ(ListJson()[0]["indexnowKey"], "abcdefgh");
}

TEST_F(FeedPages, ImportStoresOpmlFeedsAndFoundOnes) {
    // The first blog has a feed without a scheme, the second a feed address that cannot be used.
    // The third has neither title nor feed, so both have to come from its page on the test server.
    WriteFileBytes(m_home.File("subs.opml"),
                   "<opml version=\"2.0\"><body>"
                   "<outline text=\"With Feed\" htmlUrl=\"http://opml.example/blog\" xmlUrl=\"opml.example/rss\"/>"
                   "<outline text=\"Bad Feed\" htmlUrl=\"http://opml.example/other\" xmlUrl=\"javascript:x\"/>"
                   "<outline htmlUrl=\"" +
                       Url("/feed/relative") +
                       "\"/>"
                       "</body></opml>");
    const CliRun run = Cli({"import", m_home.File("subs.opml")});
    EXPECT_EQ(run.code, 0) << run.err;
    const auto blogs = ListJson();
    ASSERT_EQ(blogs.size(), 3u);
    EXPECT_EQ(blogs[0]["feed"], "http://opml.example/rss");
    // A feed address that is refused costs the blog only its feed. The import still lists the blog
    // and ends with code 0.
    EXPECT_TRUE(blogs[1]["feed"].is_null());
    EXPECT_EQ(blogs[2]["title"], "Feed Blog");
    EXPECT_EQ(blogs[2]["feed"], Url("/feed/feed.xml?a=1&copy=2"));
}

TEST(IndexNowCli, KeyAndHelp) {
    TempDir home;
    // Both runs use the same home directory, so the second would show it if a key were kept there
    // and handed out again.
    const pingtide::test::EnvVars env = {{"PINGTIDE_HOME", home.Path()}};
    const CliRun first = pingtide::test::RunCliProcess({"indexnow", "key"}, env);
    const CliRun second = pingtide::test::RunCliProcess({"indexnow", "key"}, env);
    ASSERT_EQ(first.code, 0) << first.err;
    std::smatch m;
    // The key has to be the first line, alone and ended by a newline, so that a script can take it
    // from there. The advice follows after it.
    ASSERT_TRUE(std::regex_search(first.out, m, std::regex("^([0-9a-f]{32})\n"))) << first.out;
    const std::string key = m[1];
    // The advice must name the very key just made, both as the file name and in the command to
    // store it, so that the user can copy either as it stands.
    EXPECT_NE(first.out.find("Put a file " + key + ".txt"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("blogs set URL --indexnow-key " + key), std::string::npos) << first.out;
    // The key fills the first 32 characters of the output, so this compares the second run's key
    // with the first one's.
    EXPECT_NE(second.out.substr(0, 32), key);
    EXPECT_EQ(pingtide::test::RunCliProcess({"indexnow", "frob"}, env).code, 2);

    const CliRun help = pingtide::test::RunCliProcess({"help", "indexnow"}, env);
    EXPECT_EQ(help.code, 0);
    // Each text is searched for on its own, so the help may be reordered or reworded around them
    // as long as all of them remain.
    for (const char* text : {"Bing, Yandex, Naver", "Seznam and Yep", "api.indexnow.org", "indexnow key", "KEY.txt",
                             "--key-location", "blogs set URL --indexnow-key KEY", "engines add --kind indexnow URL"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
}

}  // namespace
