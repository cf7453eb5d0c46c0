// Hostile input: files, pages, replies and concurrent edits that once broke
// the lists or the program, each against the real code paths (pingtide-cli
// as a child, servers on loopback).
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/resource.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "core/app/BlogImport.h"
#include "core/app/BlogList.h"
#include "core/app/ListText.h"
#include "core/app/TitleScan.h"
#include "core/net/PingTransfers.h"
#include "core/ping/History.h"
#include "core/ping/HostPart.h"
#include "core/ping/PingMessage.h"
#include "core/ping/ResultPages.h"

using namespace pingtide;
using pingtide::test::CliRun;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::RunCliProcess;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

namespace {

CliRun Cli(const std::string& home, const std::vector<std::string>& args) {
    return RunCliProcess(args, {{"PINGTIDE_HOME", home}});
}

std::vector<BlogEntry> Blogs(const std::string& dir) {
    std::vector<BlogEntry> rows = LoadBlogs(dir);
    for (BlogEntry& row : rows)
        if (!row.hasTitleLine) row = {row.url, "<none>"};
    return rows;
}

size_t LineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// How many lines of an import's output report a skipped word.
size_t SkippedLines(const std::string& out) {
    size_t n = out.rfind("skipped\t", 0) == 0 ? 1 : 0;
    for (size_t at = out.find("\nskipped\t"); at != std::string::npos; at = out.find("\nskipped\t", at + 1)) ++n;
    return n;
}

}  // namespace

// ---- one line per list entry, whatever the source ----

TEST(OneLineText, ControlCharactersBecomeSpacesAndLongTextIsCut) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain title", "plain title"},
        {"two\r\nlines", "two  lines"},
        {"tab\there\x7f", "tab here "},
        {std::string("nul\0byte", 8), "nul byte"},
        {"C1 \xc2\x85 next line", "C1   next line"},
        {"sep \xe2\x80\xa8 par \xe2\x80\xa9", "sep   par  "},
        {"caf\xc3\xa9 stays, \xe9 (an old Windows-1252 byte) stays",
         "caf\xc3\xa9 stays, \xe9 (an old Windows-1252 byte) stays"},
        {"\x85 alone is no C1 control", "\x85 alone is no C1 control"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(OneLineText(in), out) << in;

    const std::string longAscii(5000, 'a');
    EXPECT_EQ(OneLineText(longAscii), std::string(kMaxListLine, 'a'));
    // A cut never splits a UTF-8 sequence.
    std::string accents;
    while (accents.size() < 2000) accents += "\xc3\xa9";
    const std::string cut = OneLineText("x" + accents);
    EXPECT_LE(cut.size(), kMaxListLine);
    EXPECT_EQ(cut.size() % 2, 1u);
    EXPECT_NE(static_cast<unsigned char>(cut.back()), 0xC3);
}

TEST(OneLineText, UrlsWithSpaceOrControlsAreNoUrls) {
    EXPECT_TRUE(IsOneLineUrl("http://blog.example/a?b=c#d"));
    for (const std::string bad : {"", "http://a.example/\r\nhttp://forged.example/", "http://a.example/ x",
                                  "http://a.example/\tx", "http://a.example/\x01", "http://a\xc2\x85.example/"})
        EXPECT_FALSE(IsOneLineUrl(bad)) << bad;
    EXPECT_FALSE(IsOneLineUrl("http://a.example/" + std::string(kMaxListLine, 'x')));
}

TEST(ListFiles, WritersNeverLetATextBreakALine) {
    TempDir dir;
    EXPECT_FALSE(AppendBlog(dir.Path(), "http://a.example/\r\nhttp://forged.example/", "A"));
    EXPECT_FALSE(SaveBlogs(dir.Path(), {{"http://a.example/\nx", "A"}}));
    EXPECT_FALSE(SavePingSites(dir.Path(), {"http://e.example/\r\nhttp://forged.example/"}));

    ASSERT_TRUE(AppendBlog(dir.Path(), "http://a.example/", "Title\r\nhttp://forged.example/"));
    ASSERT_TRUE(AppendBlog(dir.Path(), "http://b.example/", std::string(1500, 't')));
    const auto rows = Blogs(dir.Path());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "Title  http://forged.example/");
    EXPECT_EQ(rows[1].url, "http://b.example/");
    EXPECT_EQ(rows[1].title, std::string(kMaxListLine, 't'));

    // A row without a URL would read back as a shifted pair: it is left out.
    ASSERT_TRUE(SaveBlogs(dir.Path(), {{"", "orphan title"}, {"http://c.example/", "C"}}));
    const auto saved = Blogs(dir.Path());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].url, "http://c.example/");
}

TEST(TitleScan, AnEncodedLineBreakInATitleIsASpace) {
    std::istringstream page("<html><head><title>My blog&#13;&#10;http://forged.example/&#9;x</title></head>");
    EXPECT_EQ(ScanTitle(page), std::optional<std::string>("My blog  http://forged.example/ x"));
}

TEST(TitleScan, OnlyTheFirstMebibyteOfAPageIsRead) {
    TempDir dir;
    WriteFileBytes(dir.File("late.html"), std::string(kMaxTitlePageBytes, ' ') + "<title>Late</title>\n");
    EXPECT_EQ(ScanTitleFile(dir.File("late.html")), std::nullopt);
    WriteFileBytes(dir.File("early.html"), "<title>Early</title>\n" + std::string(2 * kMaxTitlePageBytes, ' '));
    EXPECT_EQ(ScanTitleFile(dir.File("early.html")), std::optional<std::string>("Early"));
}

TEST(Import, OutsideTextCannotForgeEntries) {
    TempDir home;
    // Titles come with the outlines, so nothing is downloaded.
    WriteFileBytes(home.File("forged.opml"),
                   "<?xml version=\"1.0\"?><opml version=\"2.0\"><body>"
                   "<outline title=\"One&#13;&#10;http://forged.example/\" htmlUrl=\"http://one.example/\"/>"
                   "<outline title=\"Two\" htmlUrl=\"http://two.example/&#13;&#10;Forged title\"/>"
                   "<outline title=\"Three\" htmlUrl=\"http://three.example/\"/>"
                   "</body></opml>");
    CliRun run = Cli(home.Path(), {"import", home.File("forged.opml")});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("Imported 2 blogs."), std::string::npos) << run.out;
    EXPECT_EQ(SkippedLines(run.out), 1u) << run.out;
    EXPECT_NE(run.out.find(kNotOneLineReason), std::string::npos) << run.out;
    const auto rows = Blogs(home.Path());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].url, "http://one.example/");
    EXPECT_EQ(rows[0].title, "One  http://forged.example/");
    EXPECT_EQ(rows[1].url, "http://three.example/");
    EXPECT_EQ(rows[1].title, "Three");

    // An HTML link with an encoded line break is skipped before any download.
    WriteFileBytes(home.File("forged.html"),
                   "<html><body><a href=\"http://x.example/&#13;&#10;http://forged.example/\">x</a></body></html>");
    CliRun html = Cli(home.Path(), {"import", home.File("forged.html")});
    EXPECT_NE(html.out.find("Imported 0 blogs."), std::string::npos) << html.out;
    EXPECT_EQ(SkippedLines(html.out), 1u) << html.out;
    EXPECT_EQ(Blogs(home.Path()).size(), 2u);
}

TEST(Import, CliArgumentsAreMadeOneLine) {
    TempDir home;
    CliRun bad = Cli(home.Path(), {"blogs", "add", "http://a.example/\nhttp://forged.example/", "A"});
    EXPECT_EQ(bad.code, 1);
    CliRun added = Cli(home.Path(), {"blogs", "add", "http://a.example/", "A\r\nhttp://forged.example/\r\nF"});
    EXPECT_EQ(added.code, 0) << added.err;
    EXPECT_EQ(LineCount(added.out), 1u) << added.out;
    const auto rows = Blogs(home.Path());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "A  http://forged.example/  F");
    CliRun listed = Cli(home.Path(), {"blogs", "list"});
    EXPECT_EQ(LineCount(listed.out), 1u) << listed.out;

    CliRun engine =
        Cli(home.Path(), {"engines", "add", "http://e.example/RPC2\r\nhttp://forged.example/", "--no-test"});
    EXPECT_EQ(engine.code, 1);
    EXPECT_EQ(engine.out.find("Added"), std::string::npos);
}

// ---- depth, size and speed of imports ----

TEST(Import, DeeplyNestedOpmlIsWalkedWithoutRecursion) {
    constexpr int kDepth = 200000;
    std::string xml = "<?xml version=\"1.0\"?><opml version=\"2.0\"><body>";
    xml.reserve(kDepth * 40);
    for (int i = 0; i < kDepth; ++i) xml += "<outline text=\"level\">";
    xml += "<outline title=\"Deep\" htmlUrl=\"http://deep.example/\"/>";
    for (int i = 0; i < kDepth; ++i) xml += "</outline>";
    xml += "</body></opml>";

    std::vector<ImportItem> items;
    std::string error;
    ASSERT_TRUE(ExtractOpmlOutlines(xml, items, error)) << error;
    ASSERT_EQ(items.size(), static_cast<size_t>(kDepth) + 1);
    EXPECT_EQ(items.back().word, "http://deep.example/");

    // The whole import too, in a child as a user would run it.
    TempDir home;
    WriteFileBytes(home.File("deep.opml"), xml);
    CliRun run = Cli(home.Path(), {"import", home.File("deep.opml")});
    EXPECT_EQ(run.code, 0) << run.err.substr(0, 500);
    EXPECT_NE(run.out.find("Imported 1 blog."), std::string::npos);
    EXPECT_EQ(SkippedLines(run.out), 200000u);
}

TEST(Import, DocumentOrderOfNestedOutlinesIsKept) {
    std::vector<ImportItem> items;
    std::string error;
    ASSERT_TRUE(
        ExtractOpmlOutlines("<opml><body><outline text=\"a\"><outline text=\"b\"><outline text=\"c\"/></outline>"
                            "<outline text=\"d\"/></outline><outline text=\"e\"/></body></opml>",
                            items, error));
    std::string order;
    for (const ImportItem& item : items) order += item.word;
    EXPECT_EQ(order, "abcde");
}

TEST(Import, HtmlScanLooksAtCancel) {
    std::string html = "<html><body>";
    for (int i = 0; i < 20000; ++i)
        html += "<script>x</script><a href=\"http://l" + std::to_string(i) + ".example/\">l</a>";
    std::atomic<bool> cancel{false};
    EXPECT_EQ(ExtractHtmlAddresses(html, &cancel).size(), 20000u);
    cancel = true;
    EXPECT_LT(ExtractHtmlAddresses(html, &cancel).size(), 100u);
    // Script ends are found in any letter case, and what lies in a script is no link.
    EXPECT_EQ(
        ExtractHtmlAddresses("<SCRIPT>\"<a href='http://in.example/x'>\"</ScRiPt><a href=\"http://out.example/\">")
            .size(),
        1u);
}

TEST(Import, LargeOpmlOrHtmlIsRefusedWithAMessage) {
    TempDir home;
    {
        std::ofstream out(home.File("big.html"), std::ios::binary);
        out << "<html><body>";
        const std::string filler(1 << 20, 'x');
        for (size_t i = 0; i <= kMaxImportFileBytes / filler.size(); ++i) out << filler;
    }
    CliRun run = Cli(home.Path(), {"import", home.File("big.html")});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("larger than 64 MiB"), std::string::npos) << run.err;
}

// ---- concurrent edits ----

TEST(Concurrency, TwoCliLoopsLoseNothing) {
    TempDir home;
    constexpr int kRounds = 30;
    std::atomic<int> failures{0};
    auto loop = [&](const std::string& name, bool removeToo) {
        for (int i = 0; i < kRounds; ++i) {
            const std::string blog = "http://" + name + std::to_string(i) + ".example/";
            const std::string engine = "http://" + name + std::to_string(i) + ".engine.example/RPC2";
            CliRun add = Cli(home.Path(), {"blogs", "add", blog, "T"});
            CliRun addEngine = Cli(home.Path(), {"engines", "add", engine, "--no-test"});
            if (add.code != 0 || addEngine.code != 0) ++failures;
            if (removeToo && Cli(home.Path(), {"blogs", "remove", blog}).code != 0) ++failures;
        }
    };
    std::thread a(loop, "keep", false);
    std::thread b(loop, "gone", true);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);

    const auto rows = Blogs(home.Path());
    EXPECT_EQ(rows.size(), static_cast<size_t>(kRounds));
    for (const BlogEntry& row : rows) EXPECT_EQ(row.url.rfind("http://keep", 0), 0u) << row.url;
    size_t engines = 0;  // besides the default engines of the first start
    for (const std::string& url : LoadPingSites(home.Path()))
        engines += url.find(".engine.example/") != std::string::npos;
    EXPECT_EQ(engines, static_cast<size_t>(2 * kRounds));
    // No temporary file is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(home.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == kBlogListFile || name == kPingSitesFile || name == "globegraphic.gif" ||
                    name.ends_with(".lock"))
            << name;
    }
}

TEST(Concurrency, AFailedWriteIsNeverReportedAsAdded) {
    TempDir home;
    std::filesystem::create_directory(home.File(kPingSitesFile));
    std::filesystem::create_directory(home.File(kBlogListFile));
    CliRun engine = Cli(home.Path(), {"engines", "add", "http://e.example/RPC2", "--no-test"});
    EXPECT_EQ(engine.code, 1);
    EXPECT_EQ(engine.out.find("Added"), std::string::npos) << engine.out;
    CliRun blog = Cli(home.Path(), {"blogs", "add", "http://b.example/", "B"});
    EXPECT_EQ(blog.code, 1);
    EXPECT_EQ(blog.out.find("Added"), std::string::npos) << blog.out;
}

// ---- the request and the reply ----

TEST(Request, BodyIsWellFormedUtf8XmlWhateverTheTitleHolds) {
    const std::string title = std::string("Caf\xe9 \x93quoted\x94 \x01\x02\x1b[31m red & <b>\xef\xbf\xbe") + "\xc3\xa9";
    const std::string body = BuildPingRequest(title, "http://blog.example/?a=1&b=\x7f\x08");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(body.data(), body.size())) << body;
    auto params = doc.child("methodCall").child("params").children("param");
    auto it = params.begin();
    EXPECT_EQ(std::string(it->child("value").text().get()),
              "Caf\xc3\xa9 \xe2\x80\x9cquoted\xe2\x80\x9d [31m red & <b>\xc3\xa9");
    ++it;
    EXPECT_EQ(std::string(it->child("value").text().get()), "http://blog.example/?a=1&b=\x7f");
}

TEST(Request, PythonEngineTakesATitleWithControlBytes) {
    PeerProcess engine("xmlrpc_engine.py");
    ASSERT_TRUE(engine.Start());
    TempDir home;
    ASSERT_TRUE(SavePingSites(home.Path(), {engine.BaseUrl() + "/RPC2"}));
    // An older list line: control bytes and Windows-1252, as a file may hold it.
    WriteFileBytes(home.File(kBlogListFile), "http://blog.example/\r\nNews \x01\x02 caf\xe9\r\n");
    CliRun run = Cli(home.Path(), {"ping"});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("accepted: Thanks for the ping."), std::string::npos) << run.out;
    bool seen = false;
    for (const std::string& line : engine.Lines())
        if (line.find("\"params\": [\"News  caf\\u00e9\", \"http://blog.example/\"]") != std::string::npos) seen = true;
    EXPECT_TRUE(seen);
}

TEST(Reply, EngineTextIsCutAndOnOneLine) {
    ExchangeResult exchange;
    exchange.completed = true;
    exchange.httpStatus = 200;
    std::string message;
    for (int i = 0; i < 3000; ++i) message += "\xc3\xa9";
    exchange.reply =
        "<?xml version=\"1.0\"?><methodResponse><params><param><value><struct>"
        "<member><name>flerror</name><value><boolean>1</boolean></value></member>"
        "<member><name>message</name><value>line one\r\nline two " +
        message + "</value></member></struct></value></param></params></methodResponse>";
    const PingVerdict verdict = ClassifyReply(exchange);
    EXPECT_EQ(verdict.outcome, PingOutcome::Refused);
    // (The XML parser has made the CR LF one LF.)
    ASSERT_EQ(verdict.text.substr(0, 18), "line one line two ");
    EXPECT_EQ(verdict.text.size(), 18 + (kMaxEngineTextCharacters - 18) * 2 + 3);
    EXPECT_EQ(verdict.text.substr(verdict.text.size() - 3), "...");
}

struct ReasonCase {
    const char* mode;
    const char* reason;
};

TEST(Reply, TrueReasonsForRepliesThatAreNoHttp) {
    const std::vector<ReasonCase> cases = {
        {"garbage", "the server's reply is not HTTP"},
        {"nothttp", "the server's reply is not HTTP"},
        {"bigheader", "the server's reply headers are too large"},
    };
    PeerProcess server("hostile_server.py");  // the path picks the way
    ASSERT_TRUE(server.Start());
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TempDir dir;
        CPingTransfers transport(dir.Path());
        const PingResult done =
            transport.Ping({server.BaseUrl() + "/" + c.mode + "/RPC2", BuildPingRequest("T", "http://b.example/")});
        EXPECT_FALSE(done.exchange.completed);
        EXPECT_EQ(done.exchange.reason, c.reason);
    }
}

// An engine's reply that says nothing clear about the ping is never an
// acceptance: an acceptance goes into the history, and the guard would then
// hold back the next ping to that engine.
TEST(Reply, MalformedRepliesAreNeverAccepted) {
    PeerProcess& server = pingtide::test::SharedPeer("hostile_server.py");
    ASSERT_GT(server.Port(), 0);
    for (const char* mode : {"noflerror", "arrayflerror", "deepreply"}) {
        SCOPED_TRACE(mode);
        TempDir home, config;
        ASSERT_TRUE(AppendBlog(home.Path(), "http://blog.example/", "My blog"));
        ASSERT_TRUE(SavePingSites(home.Path(), {server.BaseUrl() + "/" + mode + "/RPC2"}));
        const pingtide::test::EnvVars env = {{"PINGTIDE_HOME", home.Path()}, {"XDG_CONFIG_HOME", config.Path()}};
        for (int round = 0; round < 2; ++round) {
            CliRun run = RunCliProcess({"ping"}, env);
            EXPECT_EQ(run.code, 1) << run.out << run.err;
            EXPECT_NE(run.out.find("unrecognised reply"), std::string::npos) << run.out;
            if (std::string(mode) != "deepreply") {
                EXPECT_NE(run.out.find("unrecognised reply: Ping rejected: spam"), std::string::npos) << run.out;
            }
        }
        // Both rounds were sent (no guard held the second back), neither accepted.
        const auto history = LoadHistory(home.Path());
        ASSERT_EQ(history.size(), 2u);
        for (const HistoryRecord& r : history) EXPECT_EQ(r.outcome, "unrecognised");
    }
}

// ---- what pages, names and lines show ----

TEST(Credentials, NeverShownInPagesNamesLinesOrTheLog) {
    PeerProcess engine("xmlrpc_engine.py");
    ASSERT_TRUE(engine.Start());
    TempDir home;
    const std::string withUser = "http://user:secret@127.0.0.1:" + std::to_string(engine.Port());
    ASSERT_TRUE(SavePingSites(home.Path(), {withUser + "/RPC2", "http://user:secret@[nothost/RPC2"}));
    ASSERT_TRUE(AppendBlog(home.Path(), "http://.hidden.example/", "Hidden"));
    CliRun run = Cli(home.Path(), {"ping", "--verbose"});
    EXPECT_NE(run.out.find("accepted"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("secret"), std::string::npos) << run.out;
    EXPECT_EQ(run.err.find("secret"), std::string::npos) << run.err;

    const auto pages = ListResultPages(home.Path());
    ASSERT_EQ(pages.size(), 2u);
    for (const ResultPageInfo& page : pages) {
        EXPECT_NE(page.fileName[0], '.') << page.fileName;
        EXPECT_EQ(page.blogHost, ".hidden.example");
        EXPECT_EQ(page.fileName.find("secret"), std::string::npos);
        EXPECT_EQ(ReadFileBytes(page.path).find("secret"), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes(home.File(kFailureLog)).find("secret"), std::string::npos);
}
