// Importing blogs from text, HTML and OPML files; the checks of a new blog;
// the blogs and import commands of pingtide-cli.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <streambuf>
#include <sstream>
#include <thread>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogImport.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/app/NewBlog.h"
#include "core/app/TitleScan.h"

using namespace pingtide;
using pingtide::test::CliRun;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::RunCliProcess;
using pingtide::test::StartCliProcess;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace pingtide {
void PrintTo(const BlogEntry& b, std::ostream* os) { *os << "{" << b.url << ", " << b.title << "}"; }
}  // namespace pingtide

namespace {

// ---- Checks of a new blog ------------------------------------------------------

TEST(NewBlogChecks, UrlCheckAndFeedRefusal) {
    struct Case {
        std::string url, title;
        NewBlogProblem problem;
    };
    const Case cases[] = {
        {"http://blog.example.com/", "Mine", NewBlogProblem::kNone},
        {"HTTP://BLOG.EXAMPLE.COM/", "Capitals pass", NewBlogProblem::kNone},
        {"xyhttpz", "seven characters with http anywhere", NewBlogProblem::kNone},
        {"http:/", "six characters fail", NewBlogProblem::kBadUrl},
        {"www.example.com/blog", "no http", NewBlogProblem::kBadUrl},
        {"", "", NewBlogProblem::kBadUrl},
        {"http://blog.example.com/", "", NewBlogProblem::kNoTitle},
        {"http://blog.example.com/feed.xml", "", NewBlogProblem::kNoTitle},  // the title is asked first
        {"http://blog.example.com/feed.xml", "Feed", NewBlogProblem::kRssFeed},
        {"http://blog.example.com/RSS.XML?x=1", "Feed", NewBlogProblem::kRssFeed},
        {"http://blog.example.com/a.xmlish/", "Feed", NewBlogProblem::kRssFeed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckNewBlog(c.url, c.title), c.problem) << c.url << " / " << c.title;
    }
    EXPECT_EQ(NewBlogMessage(NewBlogProblem::kBadUrl), "Please enter a blog URL.");
    EXPECT_EQ(NewBlogMessage(NewBlogProblem::kNoTitle), "Please enter the blog Title.");
    EXPECT_EQ(NewBlogMessage(NewBlogProblem::kNone), "");
    const std::string rss = NewBlogMessage(NewBlogProblem::kRssFeed);
    const std::string lead = "The blog URL must be an actual blog web page and not an RSS feed.\nFor example: http";
    EXPECT_EQ(rss.substr(0, lead.size()), lead);
    EXPECT_FALSE(LooksLikeRssFeed(rss.substr(rss.find("For example: ") + 13))) << "the example is a page, not a feed";
    EXPECT_EQ(DownloadErrorMessage("http://x.example/"),
              "Error while downloading http://x.example/\n\nPlease enter your blog title manually.");
}

// An address that cannot be stored safely, or would be published with
// secrets in it, is refused when it is entered, saying what is wrong.
TEST(NewBlogChecks, AddressesThatCannotBeStoredSafely) {
    const std::pair<std::string, NewBlogProblem> cases[] = {
        {"http://a b.example/", NewBlogProblem::kUrlHasSpace},
        {"http://blog.example/ ", NewBlogProblem::kUrlHasSpace},
        {"http://blog.example/\tx", NewBlogProblem::kUrlHasControl},
        {"http://blog.example/\r\nhttp://forged.example/", NewBlogProblem::kUrlHasControl},
        {"http://blog.example/\xC2\x85", NewBlogProblem::kUrlHasControl},  // NEL, a C1 control
        {"http://" + std::string(991, 'a'), NewBlogProblem::kNone},        // 998 bytes
        {"http://" + std::string(992, 'a'), NewBlogProblem::kUrlTooLong},
        {"http://user:secret@blog.example/", NewBlogProblem::kUrlHasCredentials},
        {"http://user@blog.example/", NewBlogProblem::kUrlHasCredentials},
        {"https://:secret@blog.example/", NewBlogProblem::kUrlHasCredentials},
        {"http://blog.example/?mail=me@example.com", NewBlogProblem::kNone},
        {"http://blog.example/caf\xC3\xA9", NewBlogProblem::kNone},
    };
    for (const auto& [url, problem] : cases) {
        EXPECT_EQ(CheckNewBlog(url, "Title"), problem) << url;
        EXPECT_EQ(CheckBlogUrl(url), problem) << url;
    }
    for (NewBlogProblem problem : {NewBlogProblem::kUrlHasSpace, NewBlogProblem::kUrlHasControl,
                                   NewBlogProblem::kUrlTooLong, NewBlogProblem::kUrlHasCredentials}) {
        const std::string message = NewBlogMessage(problem);
        EXPECT_TRUE(message.starts_with("The blog URL ")) << message;
    }
    EXPECT_NE(NewBlogMessage(NewBlogProblem::kUrlHasCredentials).find("publish"), std::string::npos);
}

// A typed address without a scheme gets "http://", as an engine's does; a
// mistyped scheme is left for the URL check to refuse.
TEST(NewBlogChecks, AnAddressWithoutASchemeGetsHttp) {
    const std::pair<std::string, std::string> cases[] = {
        {"www.example.com/blog", "http://www.example.com/blog"},
        {"  blog.example.com  ", "http://blog.example.com"},
        {"localhost:8080/blog", "http://localhost:8080/blog"},
        {"[::1]:8080/blog", "http://[::1]:8080/blog"},
        {"user:pw@blog.example/", "http://user:pw@blog.example/"},
        {"http://blog.example/", "http://blog.example/"},
        {"HTTPS://Blog.Example/", "HTTPS://Blog.Example/"},
        {"ftp://files.example/", "ftp://files.example/"},
        {"htp:/x", "htp:/x"},
        {"http:blog.example", "http:blog.example"},
        {" \t", ""},
        {"", ""},
    };
    for (const auto& [typed, url] : cases) EXPECT_EQ(NormalizeBlogUrl(typed), url) << typed;
    EXPECT_EQ(CheckBlogUrl(NormalizeBlogUrl("www.example.com/blog")), NewBlogProblem::kNone);
    EXPECT_EQ(CheckBlogUrl(NormalizeBlogUrl("ftp://files.example/")), NewBlogProblem::kBadUrl);
}

// ---- Words, formats and addresses ---------------------------------------------

TEST(ImportWords, TextWordRules) {
    const std::pair<std::string, bool> cases[] = {
        {"http://a.bc", true},  // 11 characters
        {"http://a.b", false},  // 10
        {"https://blog.example.com/", true},
        {"HTTP://BLOG.EXAMPLE.COM/", false},  // "http" only in small letters
        {"Hhttp-and-more", true},
        {"www.example.com", false},         // no scheme
        {"www.example.com/?u=http", true},  // starts with w, has http further on
        {"Wxhttp://longer", true},
        {"see:http://blog.example.com", false},  // must start with h or w
        {"\"http://blog.example.com\"", false},
    };
    for (const auto& [word, accepted] : cases) {
        EXPECT_EQ(CheckTextWord(word).empty(), accepted) << word << ": " << CheckTextWord(word);
    }
    EXPECT_TRUE(CheckAddress("see:http://blog.example.com").empty());
    EXPECT_FALSE(CheckAddress("/relative/path/page").empty());
    EXPECT_FALSE(CheckAddress("http://a.b").empty());
}

TEST(ImportWords, ReaderSplitsAtWhiteSpaceAndCutsLongWords) {
    std::string longWord = "h" + std::string(5999, 'x');
    std::istringstream in(" one\ttwo\r\nthree\v\ffour  \n" + longWord + " after\n");
    WordReader reader(in);
    std::vector<std::string> words;
    std::string word;
    while (reader.Next(word)) words.push_back(word);
    ASSERT_EQ(words.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 4),
              (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(words[4], longWord.substr(0, 4999));
    EXPECT_EQ(words[5], "after");

    std::istringstream blank(" \r\n\t\n");
    WordReader none(blank);
    EXPECT_FALSE(none.Next(word));
}

// A cancel stops the reader within a word and within white space, so an
// endless word cannot hold an import.
TEST(ImportWords, ReaderStopsOnCancelWithinAWord) {
    // Characters without end, setting the cancel flag after the first MiB.
    class Endless : public std::streambuf {
    public:
        Endless(char c, std::atomic<bool>& cancel) : m_cancel(cancel) { m_buf.fill(c); }
        size_t given = 0;

    protected:
        int_type underflow() override {
            if (given >= (1u << 20)) m_cancel = true;
            if (given >= (64u << 20)) return traits_type::eof();  // a bound for a reader that never stops
            given += m_buf.size();
            setg(m_buf.data(), m_buf.data(), m_buf.data() + m_buf.size());
            return traits_type::to_int_type(m_buf[0]);
        }

    private:
        std::array<char, 4096> m_buf{};
        std::atomic<bool>& m_cancel;
    };
    for (char c : {'h', ' '}) {
        SCOPED_TRACE(c == ' ' ? "white space" : "one word");
        std::atomic<bool> cancel{false};
        Endless source(c, cancel);
        std::istream in(&source);
        WordReader reader(in, &cancel);
        std::string word;
        EXPECT_FALSE(reader.Next(word));
        EXPECT_TRUE(word.empty());
        EXPECT_LT(source.given, (1u << 20) + 2 * WordReader::kCancelCheckBytes + 8192);
    }
}

// What the file gives is made fit for the list, or skipped with the reason.
TEST(ImportWords, AddressesUnfitForTheListAreSkippedWithTheReason) {
    const std::pair<std::string, std::string> cases[] = {
        {"http://blog.example.com/", ""},
        {"http://a b.example.com/", kNotOneLineReason},
        {"http://blog.example.com/\x7f", kNotOneLineReason},
        {"http://" + std::string(992, 'a'), kTooLongReason},
        {"http://me:secret@blog.example.com/", kCredentialsReason},
        {"http://me@blog.example.com/", kCredentialsReason},
    };
    for (const auto& [word, reason] : cases) {
        ImportItem item{word, std::string("Title\twith a tab"), ""};
        MakeListReady(item);
        EXPECT_EQ(item.skipReason, reason) << word;
        EXPECT_EQ(item.title, "Title with a tab");
    }
}

TEST(ImportWords, FormatFromNameOrContent) {
    const std::string opml = "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body/></opml>";
    struct Case {
        const char* path;
        std::string content;
        ImportFormat format;
    };
    const Case cases[] = {
        {"blogs.txt", "http://a.example.com/", ImportFormat::kText},
        {"blogs.html", "http://a.example.com/", ImportFormat::kHtml},
        {"BLOGS.HTM", "", ImportFormat::kHtml},
        {"subs.opml", "", ImportFormat::kOpml},
        {"subs.xml", opml, ImportFormat::kOpml},
        {"page", "\n  <!DOCTYPE html><html></html>", ImportFormat::kHtml},
        {"page", "<HTML><body></body></HTML>", ImportFormat::kHtml},
        {"notes.txt", "my <opml> notes http://x.example.com/", ImportFormat::kText},
    };
    for (const auto& c : cases) EXPECT_EQ(DetectImportFormat(c.path, c.content), c.format) << c.path;
}

std::vector<std::string> Words(const std::vector<ImportItem>& items) {
    std::vector<std::string> words;
    for (const auto& i : items) words.push_back(i.word);
    return words;
}

TEST(ImportWords, HtmlGivesLinkTargetsAndBareAddresses) {
    const std::string html =
        "<html><head><title>My links</title>\n"
        "<link rel=\"stylesheet\" href=\"/style.css\">\n"
        "<script>var u = \"http://script.example.com/\";</script></head>\n"
        "<body><p>My blogs:</p><ul>\n"
        "<li><a href=\"http://one.example.com/blog\">http://one.example.com/blog</a></li>\n"
        "<li><A HREF='http://two.example.com/?a=1&amp;b=2'>Two</A></li>\n"
        "<li><a href=http://three.example.com/>Three</a></li>\n"
        "<li><a href=\"mailto:me@example.com\">mail</a></li>\n"
        "</ul><!-- http://hidden.example.com/ -->\n"
        "<p>Also (http://four.example.com/blog). And https://five.example.com/, HTTP://SIX.EXAMPLE.COM/</p>\n"
        "</body></html>\n";
    EXPECT_EQ(Words(ExtractHtmlAddresses(html)),
              (std::vector<std::string>{"http://one.example.com/blog", "http://two.example.com/?a=1&b=2",
                                        "http://three.example.com/", "mailto:me@example.com",
                                        "http://four.example.com/blog", "https://five.example.com/"}));
}

TEST(ImportWords, OpmlOutlines) {
    const std::string opml =
        "<?xml version=\"1.0\"?><opml version=\"1.0\"><head><title>Subs</title></head><body>\n"
        "<outline text=\"Friends\">\n"
        "  <outline text=\"Ann\" title=\"Ann &amp; Co\" htmlUrl=\"http://ann.example.com/\" "
        "xmlUrl=\"http://ann.example.com/rss.xml\"/>\n"
        "  <outline text=\"Bob's blog\" htmlUrl=\"http://bob.example.com/\"/>\n"
        "</outline>\n"
        "<outline htmlUrl=\"http://cid.example.com/\"/>\n"
        "</body></opml>";
    std::vector<ImportItem> items;
    std::string error;
    ASSERT_TRUE(ExtractOpmlOutlines(opml, items, error)) << error;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].word, "Friends");
    EXPECT_FALSE(items[0].skipReason.empty());
    EXPECT_EQ(items[1].word, "http://ann.example.com/");
    EXPECT_EQ(items[1].title, "Ann & Co");
    EXPECT_EQ(items[2].title, "Bob's blog");
    EXPECT_EQ(items[3].word, "http://cid.example.com/");
    EXPECT_EQ(items[3].title, std::nullopt);
    EXPECT_TRUE(items[3].skipReason.empty());

    // An htmlUrl without a scheme is a web address; a relative or mail one is not.
    items.clear();
    ASSERT_TRUE(
        ExtractOpmlOutlines("<opml><body><outline htmlUrl=\" www.dan.example/blog \"/>"
                            "<outline htmlUrl=\"/relative/page\"/><outline htmlUrl=\"mailto:me@x.example\"/>"
                            "<outline htmlUrl=\"me@x.example\"/></body></opml>",
                            items, error));
    std::vector<std::string> words;
    for (const ImportItem& item : items) words.push_back(item.word);
    EXPECT_EQ(words, (std::vector<std::string>{"http://www.dan.example/blog", "/relative/page", "mailto:me@x.example",
                                               "me@x.example"}));

    items.clear();
    EXPECT_FALSE(ExtractOpmlOutlines("<opml><body><outline", items, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ExtractOpmlOutlines("<rss><channel/></rss>", items, error));
}

// ---- Imports against a local web server -----------------------------------------

class Recorder : public IImportProgress {
public:
    void OnReading(const std::string& word) override { Add(kReadingLabel + word); }
    void OnLocatingTitle(const std::string& url) override { Add(kLocatingTitleLabel + url); }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }

private:
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(e);
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class ImportFile : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CACHE_HOME", m_cache.Path().c_str(), 1);
        ASSERT_GT(m_peer.Port(), 0);
        m_peer.ForgetLines();
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    std::string Url(const std::string& path) { return m_peer.BaseUrl() + path; }
    std::vector<BlogEntry> Blogs() {
        std::vector<BlogEntry> blogs = LoadBlogs(m_home.Path());
        for (BlogEntry& blog : blogs)
            if (!blog.hasTitleLine) blog = {blog.url, "<none>"};
        return blogs;
    }
    bool Requested(const std::string& path) {
        auto lines = m_peer.Lines();
        return std::find(lines.begin(), lines.end(), "GET " + path) != lines.end();
    }

    TempDir m_home, m_cache;
    PeerProcess& m_peer = pingtide::test::SharedPeer("web_pages.py");  // one for the program
};

TEST_F(ImportFile, TextFileAddsEachAddressWithItsPageTitle) {
    const std::string odd = "wxyz" + Url("/blog/odd");
    WriteFileBytes(m_home.File("MyBlogs.txt"), Url("/blog/one") + "\r\nshort\r\nwww.example.com\r\n" + odd +
                                                   "\r\nHTTP://127.0.0.1/caps\r\n" + Url("/notitle") + " " +
                                                   Url("/blog/one") + "\r\n");
    Recorder progress;
    ImportSummary summary = ImportBlogs(m_home.Path(), m_home.File("MyBlogs.txt"), &progress);
    EXPECT_TRUE(summary.fileRead);
    EXPECT_TRUE(summary.error.empty()) << summary.error;
    EXPECT_FALSE(summary.cancelled);

    // A repeat within the file is not added again; a word whose page cannot be read gets an empty title.
    const std::vector<BlogEntry> expected = {{Url("/blog/one"), "Blog one"}, {odd, ""}, {Url("/notitle"), ""}};
    EXPECT_EQ(Blogs(), expected);
    EXPECT_EQ(summary.added, expected);
    ASSERT_EQ(summary.skipped.size(), 3u);
    EXPECT_EQ(summary.skipped[0].word, "short");
    EXPECT_EQ(summary.skipped[1].word, "www.example.com");
    EXPECT_EQ(summary.skipped[2].word, "HTTP://127.0.0.1/caps");
    EXPECT_EQ(summary.alreadyInList, std::vector<std::string>{Url("/blog/one")});

    const std::vector<std::string> events = {"Reading " + Url("/blog/one"),
                                             "Locating title for " + Url("/blog/one"),
                                             "Reading short",
                                             "Reading www.example.com",
                                             "Reading " + odd,
                                             "Locating title for " + odd,
                                             "Reading HTTP://127.0.0.1/caps",
                                             "Reading " + Url("/notitle"),
                                             "Locating title for " + Url("/notitle"),
                                             "Reading " + Url("/blog/one")};
    EXPECT_EQ(progress.Events(), events);
}

TEST_F(ImportFile, EmptyMissingAndBrokenFilesImportNothing) {
    WriteFileBytes(m_home.File("empty.txt"), "");
    WriteFileBytes(m_home.File("blank.txt"), " \r\n\t\r\n");
    WriteFileBytes(m_home.File("broken.opml"), "<opml><body><outline htmlUrl=\"" + Url("/plain") + "\"");
    for (const char* name : {"empty.txt", "blank.txt"}) {
        ImportSummary summary = ImportBlogs(m_home.Path(), m_home.File(name));
        EXPECT_TRUE(summary.fileRead) << name;
        EXPECT_TRUE(summary.error.empty()) << name;
        EXPECT_TRUE(summary.added.empty() && summary.skipped.empty()) << name;
    }
    for (const char* name : {"absent.txt", "broken.opml"}) {
        ImportSummary summary = ImportBlogs(m_home.Path(), m_home.File(name));
        EXPECT_FALSE(summary.fileRead) << name;
        EXPECT_FALSE(summary.error.empty()) << name;
    }
    EXPECT_FALSE(ImportBlogs(m_home.Path(), m_home.Path()).fileRead) << "a folder is no file";
    EXPECT_TRUE(Blogs().empty());
    EXPECT_FALSE(Requested("/plain"));
}

// Only a regular file is imported: a folder, a device, a pipe (or a link to
// one, whatever its name says) is refused at once with the reason, and the
// list is left alone.
TEST_F(ImportFile, WhatIsNotARegularFileIsRefused) {
    ASSERT_TRUE(AppendBlog(m_home.Path(), "http://kept.example/", "Kept"));
    const std::string listBefore = ReadFileBytes(m_home.File(kBlogListFile));
    ASSERT_EQ(::mkfifo(m_home.File("pipe.txt").c_str(), 0644), 0);
    for (const char* name : {"zero.html", "zero.opml", "zero.txt"})
        ASSERT_EQ(::symlink("/dev/zero", m_home.File(name).c_str()), 0);
    ASSERT_EQ(::mkdir(m_home.File("folder.txt").c_str(), 0755), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "it is a device"},
        {m_home.File("zero.html"), "it is a device"},
        {m_home.File("zero.opml"), "it is a device"},
        {m_home.File("zero.txt"), "it is a device"},
        {m_home.File("pipe.txt"), "it is a pipe"},
        {m_home.File("folder.txt"), "it is a folder"},
    };
    for (const auto& [path, reason] : cases) {
        const ImportSummary summary = ImportBlogs(m_home.Path(), path);
        EXPECT_FALSE(summary.fileRead) << path;
        EXPECT_EQ(summary.error, "cannot import " + path + ": " + reason + ", not a regular file");
        EXPECT_TRUE(summary.added.empty());
    }
    EXPECT_EQ(ReadFileBytes(m_home.File(kBlogListFile)), listBefore);
}

// An HTML file larger than an import reads is refused before its addresses
// are added (a sparse file: the size costs no disk).
TEST_F(ImportFile, AnHtmlFileOverTheLimitIsRefused) {
    const std::string path = m_home.File("huge.html");
    WriteFileBytes(path, "<a href=\"" + Url("/blog/one") + "\">one</a>");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(kMaxImportFileBytes) + 1), 0);
    const ImportSummary summary = ImportBlogs(m_home.Path(), path);
    EXPECT_EQ(summary.error, path + " is larger than 64 MiB; split it into smaller files");
    EXPECT_TRUE(Blogs().empty());
}

TEST_F(ImportFile, HtmlFileAddsLinkTargetsNotMarkup) {
    WriteFileBytes(m_home.File("links.html"), "<html><body><a href=\"" + Url("/blog/one") +
                                                  "\">One</a> <a href=\"/relative\">rel</a>\n" + "<p>Also " +
                                                  Url("/upper") + ".</p></body></html>\n");
    ImportSummary summary = ImportBlogs(m_home.Path(), m_home.File("links.html"));
    const std::vector<BlogEntry> expected = {{Url("/blog/one"), "Blog one"}, {Url("/upper"), "Upper Case Title"}};
    EXPECT_EQ(Blogs(), expected);
    ASSERT_EQ(summary.skipped.size(), 1u);
    EXPECT_EQ(summary.skipped[0].word, "/relative");
}

TEST_F(ImportFile, OpmlTitlesNeedNoDownload) {
    WriteFileBytes(m_home.File("subs.xml"),
                   "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><body>\n"
                   "<outline text=\"Given\" htmlUrl=\"" +
                       Url("/blog/given") +
                       "\"/>\n"
                       "<outline text=\"\" htmlUrl=\"" +
                       Url("/blog/fetched") +
                       "\"/>\n"
                       "<outline text=\"Feed only\" xmlUrl=\"" +
                       Url("/feed.xml") +
                       "\"/>\n"
                       "</body></opml>\n");
    ImportSummary summary = ImportBlogs(m_home.Path(), m_home.File("subs.xml"));
    const std::vector<BlogEntry> expected = {{Url("/blog/given"), "Given"}, {Url("/blog/fetched"), "Blog fetched"}};
    EXPECT_EQ(Blogs(), expected);
    EXPECT_EQ(summary.skipped.size(), 1u);
    EXPECT_TRUE(Requested("/blog/fetched"));
    EXPECT_FALSE(Requested("/blog/given"));
}

TEST_F(ImportFile, CancelDuringASlowDownloadKeepsTheWordInHand) {
    WriteFileBytes(m_home.File("slow.txt"), Url("/slow") + "\n" + Url("/blog/after") + "\n");
    std::atomic<bool> cancel{false};
    ImportSummary summary;
    std::thread worker([&] { summary = ImportBlogs(m_home.Path(), m_home.File("slow.txt"), nullptr, &cancel); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Requested("/slow") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel = true;
    worker.join();

    EXPECT_TRUE(summary.cancelled);
    const std::vector<BlogEntry> expected = {{Url("/slow"), ""}};
    EXPECT_EQ(Blogs(), expected);
    EXPECT_FALSE(Requested("/blog/after"));
}

// ---- pingtide-cli blogs and import ---------------------------------------------

class CliBlogsImport : public ImportFile {
protected:
    CliRun Run(const std::vector<std::string>& args) {
        return RunCliProcess(args, {{"PINGTIDE_HOME", m_home.Path()}, {"XDG_CACHE_HOME", m_cache.Path()}});
    }
};

TEST_F(CliBlogsImport, BlogsAddListRemove) {
    CliRun fetched = Run({"blogs", "add", Url("/blog/one")});
    EXPECT_EQ(fetched.code, 0) << fetched.err;
    CliRun given = Run({"blogs", "add", Url("/blog/two"), "My Own Title"});
    EXPECT_EQ(given.code, 0) << given.err;
    EXPECT_TRUE(Requested("/blog/two")) << "a given title still has the page read for its feed";

    CliRun list = Run({"blogs", "list"});
    EXPECT_EQ(list.code, 0);
    EXPECT_EQ(list.out, Url("/blog/one") + "\tBlog one\n" + Url("/blog/two") + "\tMy Own Title\n");

    EXPECT_EQ(Run({"blogs", "remove", Url("/blog/one")}).code, 0);
    const std::vector<BlogEntry> left = {{Url("/blog/two"), "My Own Title"}};
    EXPECT_EQ(Blogs(), left);
    CliRun again = Run({"blogs", "remove", Url("/blog/one")});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find(Url("/blog/one")), std::string::npos) << again.err;
}

TEST_F(CliBlogsImport, BlogsAddRefusals) {
    const pingtide::test::ClosedPort gone;
    ASSERT_GT(gone.Port(), 0);
    const std::string unreachable = gone.BaseUrl() + "/blog/x";

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{"blogs", "add", unreachable}, 1, "Error while downloading " + unreachable},
        {{"blogs", "add", Url("/notitle")}, 1, "Please enter the blog Title."},
        {{"blogs", "add", "htp:/x"}, 1, "Please enter a blog URL."},
        {{"blogs", "add", "ftp://files.example/blog", "Title"}, 1, "Please enter a blog URL."},
        {{"blogs", "add", "http://a b.example/", "Title"}, 1, kMsgUrlHasSpace},
        {{"blogs", "add", "http://a.example/\tx", "Title"}, 1, kMsgUrlHasControl},
        {{"blogs", "add", "http://" + std::string(992, 'a'), "Title"}, 1, kMsgUrlTooLong},
        // Refused before the page is read: the secret goes nowhere.
        {{"blogs", "add", "http://me:secret@" + Url("/blog/one").substr(7)}, 1, kMsgUrlHasCredentials},
        {{"blogs", "add", Url("/feed.XML"), "A feed"},
         1,
         "The blog URL must be an actual blog web page and not an RSS feed.\nFor example: "},
        {{"blogs"}, 2, "blogs"},
        {{"blogs", "add"}, 2, "URL"},
        {{"blogs", "frobnicate"}, 2, "frobnicate"},
    };
    for (const auto& c : cases) {
        CliRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.back() << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_TRUE(Blogs().empty());
    EXPECT_FALSE(Requested("/blog/one"));
    EXPECT_EQ(Run({"blogs", "--help"}).code, 0);
}

// An address typed without a scheme is added with "http://" in front.
TEST_F(CliBlogsImport, BlogsAddWithoutASchemeGetsHttp) {
    const std::string bare = Url("/blog/one").substr(std::string("http://").size());
    CliRun run = Run({"blogs", "add", "  " + bare});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "Added " + Url("/blog/one") + "\tBlog one\n");
    EXPECT_EQ(Blogs(), (std::vector<BlogEntry>{{Url("/blog/one"), "Blog one"}}));
    CliRun again = Run({"blogs", "add", bare, "Again"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("already in the list"), std::string::npos) << again.err;
}

TEST_F(CliBlogsImport, ImportPrintsEachWordAndASummary) {
    WriteFileBytes(m_home.File("MyBlogs.txt"), Url("/blog/one") + "\nshort\n" + Url("/upper") + "\n");
    CliRun run = Run({"import", m_home.File("MyBlogs.txt")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "added\t" + Url("/blog/one") + "\tBlog one\n" + "skipped\tshort\tshorter than 11 characters\n" +
                           "added\t" + Url("/upper") + "\tUpper Case Title\n" + "Imported 2 blogs.\n");
    EXPECT_EQ(Blogs().size(), 2u);

    CliRun missing = Run({"import", m_home.File("absent.txt")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.err.find("absent.txt"), std::string::npos) << missing.err;
    EXPECT_EQ(Run({"import"}).code, 2);
    CliRun help = Run({"import", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("Usage: pingtide-cli import FILE"), std::string::npos);
}

// Ctrl-C or SIGTERM during a slow page: the word in hand is kept, nothing
// after it is read, and the import ends as a stopped ping run does.
TEST_F(CliBlogsImport, ImportStopsCleanlyOnASignal) {
    WriteFileBytes(m_home.File("slow.txt"), Url("/slow") + "\n" + Url("/blog/after") + "\n");
    struct Case {
        int signal;
        int code;
    };
    for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 143}}) {
        ASSERT_TRUE(SaveBlogs(m_home.Path(), {}));
        m_peer.ForgetLines();
        auto child = StartCliProcess({"import", m_home.File("slow.txt")},
                                     {{"PINGTIDE_HOME", m_home.Path()}, {"XDG_CACHE_HOME", m_cache.Path()}});
        ASSERT_TRUE(child.Started());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!Requested("/slow") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(Requested("/slow"));
        child.Signal(c.signal);
        const CliRun run = child.Wait();

        EXPECT_EQ(run.code, c.code) << c.signal << "\n" << run.err;
        EXPECT_EQ(run.out, "added\t" + Url("/slow") + "\t\nImport cancelled.\n" + ImportSummaryLine(1, 0) + "\n")
            << c.signal;
        EXPECT_EQ(Blogs(), (std::vector<BlogEntry>{{Url("/slow"), ""}})) << c.signal;
        EXPECT_FALSE(Requested("/blog/after")) << c.signal;
    }
}

}  // namespace

TEST_F(CliBlogsImport, NoBlogGoesInTwice) {
    ASSERT_TRUE(AppendBlog(m_home.Path(), Url("/blog/one"), "Blog one"));

    // The same URL, its letter case or a trailing '/' changed, adds nothing and reads no page.
    for (const std::string& same : {Url("/blog/one"), Url("/blog/one/"), Url("/BLOG/One")}) {
        CliRun run = Run({"blogs", "add", same});
        EXPECT_EQ(run.code, 1) << same;
        EXPECT_NE(run.err.find("already in the list"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    EXPECT_EQ(Blogs().size(), 1u);
    // Two trailing slashes or another path are another blog.
    EXPECT_EQ(Run({"blogs", "add", Url("/blog/one//"), "Other"}).code, 0);

    // Import: what the list holds and repeats within the file are left out and counted.
    WriteFileBytes(m_home.File("list.txt"), Url("/blog/ONE") + "\n" + Url("/upper") + "\n" + Url("/upper/") + "\n" +
                                                Url("/blog/two") + "\n" + Url("/blog/one//") + "\n");
    CliRun import = Run({"import", m_home.File("list.txt")});
    EXPECT_EQ(import.code, 0) << import.err;
    EXPECT_NE(import.out.find("skipped\t" + Url("/upper/") + "\talready in the list\n"), std::string::npos)
        << import.out;
    EXPECT_TRUE(import.out.ends_with("\nImported 2 blogs; 3 were already in the list.\n")) << import.out;
    std::vector<std::string> urls;
    for (const auto& b : Blogs()) urls.push_back(b.url);
    EXPECT_EQ(urls, (std::vector<std::string>{Url("/blog/one"), Url("/blog/one//"), Url("/upper"), Url("/blog/two")}));
}
