#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "PeerProcess.h"
#include "core/app/ProgramDir.h"
#include "core/ping/HostPart.h"
#include "core/app/Text.h"
#include "core/ping/ResultPages.h"

using namespace pingtide;
using pingtide::test::FileExists;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

TEST(HostPart, CutsTheHostOutOfAUrl) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://www.example.com/blog/index.html", "www.example.com"},
        {"http://www.example.com:8080/RPC2", "www.example.com:8080"},
        {"https://Rpc.Example.COM/ping?x=1", "Rpc.Example.COM"},
        {"http://host.example", "host.example"},
        {"http://host.example?q=1", "host.example?q=1"},
        {"http://user@host.example:81/", "host.example:81"},
        {"http://user:secret@host.example/RPC2", "host.example"},
        {"www.example.com/blog", "w.example.com"},
        {"www.example.com", "w.example.com"},
        {"/path/x", "ath"},
        {"abc", "c"},
        {"ab", ""},
        {"a", ""},
        {"", ""},
        {"http://", ""},
        {"http:", ""},
        {"h:/", ""},
        {"ab:cdef/gh", "ef"},
        {"http:///x", "/x"},
    };
    for (const auto& [url, host] : cases) EXPECT_EQ(HostPart(url), host) << url;
}

TEST(ResultPageName, HostsMapReversiblyIntoOneFileName) {
    const std::vector<std::string> hosts = {
        "blog.example.com",          "rpc.example.com:8080", "a____b",      "a_b", "x/y/../z", "100%",       "%41",
        std::string("nul\0byte", 8), "tab\there\r\n",        "caf\xc3\xa9", "..",  "",         "*?\\ \"'<>",
    };
    for (const std::string& host : hosts) {
        SCOPED_TRACE(host);
        const std::string encoded = EncodeHostForFileName(host);
        EXPECT_EQ(DecodeHostFromFileName(encoded), host);
        EXPECT_EQ(encoded.find("____"), std::string::npos);
        EXPECT_EQ(encoded.find('_'), std::string::npos);
        EXPECT_EQ(encoded.find('/'), std::string::npos);
        for (const char c : encoded) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(c);

        for (const std::string& other : {std::string("rpc.example"), host}) {
            const std::string name = ResultPageName(host, 12, other);
            ResultPageInfo info;
            ASSERT_TRUE(ParseResultPageName(name, info)) << name;
            EXPECT_EQ(info.blogHost, host);
            EXPECT_EQ(info.engineHost, other);
            EXPECT_EQ(info.counter, 12);
            EXPECT_EQ(info.fileName, name);
        }
    }
    EXPECT_EQ(EncodeHostForFileName("rpc.example.com:8080"), "rpc.example.com:8080");
    EXPECT_EQ(EncodeHostForFileName("a_b/c%"), "a%5Fb%2Fc%25");
    EXPECT_EQ(ResultPageName("blog.example", 7, "rpc.example:80"), "blog.example____7____rpc.example:80.HTML");
}

TEST(ResultPageName, OtherNamesAreNoPages) {
    ResultPageInfo info;
    for (const std::string name : {"notes.txt", "page.HTML", "a____b.HTML", "a____x1____b.HTML", "a____1____b.HTM",
                                   "a________b.HTML", "a____1____b.HTML.bak", ".HTML"}) {
        EXPECT_FALSE(ParseResultPageName(name, info)) << name;
    }
    ASSERT_TRUE(ParseResultPageName("b____305____e.html", info));
    EXPECT_EQ(info.blogHost, "b");
    EXPECT_EQ(info.engineHost, "e");
    EXPECT_EQ(info.counter, 305);
    // Old names written without mapping: the first separator splits.
    ASSERT_TRUE(ParseResultPageName("blog____1____rpc____x.HTML", info));
    EXPECT_EQ(info.blogHost, "blog");
    EXPECT_EQ(info.engineHost, "rpc____x");
}

TEST(ShownResult, OutcomeWordAndTheEnginesText) {
    const std::vector<std::pair<PingVerdict, std::string>> cases = {
        {{PingOutcome::Accepted, "Thanks for the ping."}, "accepted: Thanks for the ping."},
        {{PingOutcome::Accepted, ""}, "accepted"},
        {{PingOutcome::Refused, "Blocked"}, "refused: Blocked"},
        {{PingOutcome::Fault, "Bad call (faultCode 7)"}, "fault: Bad call (faultCode 7)"},
        {{PingOutcome::Throttled, "status 429"}, "throttled: status 429"},
        {{PingOutcome::HttpError, "status 500 - oops"}, "HTTP error: status 500 - oops"},
        {{PingOutcome::Failed, "could not connect to 127.0.0.1:9"}, "failed: could not connect to 127.0.0.1:9"},
        {{PingOutcome::Unrecognised, "<html>"}, "unrecognised reply: <html>"},
    };
    for (const auto& [verdict, shown] : cases) EXPECT_EQ(ShownResult(verdict), shown);
}

TEST(EscapeMarkup, EscapesMarkupAndQuotes) {
    EXPECT_EQ(EscapeMarkup("a&b<c>d\"e'f"), "a&amp;b&lt;c&gt;d&quot;e&#39;f");
    EXPECT_EQ(EscapeMarkup("&amp;"), "&amp;amp;");
    EXPECT_EQ(EscapeMarkup("plain text: 1/2"), "plain text: 1/2");
    EXPECT_EQ(EscapeMarkup("a&b<c>d\"e'f", Quotes::Keep), "a&amp;b&lt;c&gt;d\"e'f");
}

TEST(WriteResultPage, WritesTheSixLinesWithCrLf) {
    TempDir dir;
    const std::string path = dir.File("page.HTML");
    WriteFileBytes(path,
                   "reply text the transport left here, longer than the page will be ... ... ... ... ... "
                   "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... "
                   "... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ... ...");
    ASSERT_TRUE(WriteResultPage(path, "rpc.example.com", "http://blog.example/",
                                {PingOutcome::Accepted, "Thanks for the ping."}));
    EXPECT_EQ(ReadFileBytes(path),
              "<HTML><FONT FACE=Verdana SIZE=2>Pingtide Result for: <B></FONT><FONT FACE=Verdana SIZE=3>\r\n"
              "rpc.example.com</B><BR></FONT><FONT FACE=Verdana SIZE=2><BR>\r\n\r\n"
              "Blog URL: <B>http://blog.example/</B><BR>\r\n\r\n"
              "Result: <B>accepted: Thanks for the ping.</B><BR><BR>\r\n\r\n"
              "<BR><BR><CENTER><IMG SRC=\"../globegraphic.gif\"></CENTER>\r\n"
              "</FONT></HTML>\r\n");
}

TEST(WriteResultPage, OutsideTextCannotAddMarkup) {
    TempDir dir;
    const std::string path = dir.File("page.HTML");
    ASSERT_TRUE(WriteResultPage(path, "<b>evil</b>", "http://blog.example/?a=1&b=\"2\"",
                                {PingOutcome::Refused, "<script>alert('x')</script>"}));
    const std::string page = ReadFileBytes(path);
    EXPECT_NE(page.find("\r\n&lt;b&gt;evil&lt;/b&gt;</B><BR>"), std::string::npos);
    EXPECT_NE(page.find("Blog URL: <B>http://blog.example/?a=1&amp;b=&quot;2&quot;</B>"), std::string::npos);
    EXPECT_NE(page.find("Result: <B>refused: &lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;</B>"), std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
}

TEST(WriteResultPage, ReportsAPageThatCannotBeWritten) {
    TempDir dir;
    EXPECT_FALSE(WriteResultPage(dir.File("missing/page.HTML"), "e", "u", {PingOutcome::Accepted, "ok"}));
}

TEST(ResultPages, ListedInCounterOrderAndCleared) {
    TempDir dir;
    const std::string folder = JoinPath(dir.Path(), kResultFolder);
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const PingVerdict ok{PingOutcome::Accepted, "ok"};
    for (const auto& [blog, counter, engine] : std::vector<std::tuple<std::string, int, std::string>>{
             {"blog.example", 10, "rpc.example:8080"}, {"my_blog", 2, "a/b"}, {"blog.example", 1, "e.example"}}) {
        ASSERT_TRUE(WriteResultPage(JoinPath(folder, ResultPageName(blog, counter, engine)), engine, blog, ok));
    }
    WriteFileBytes(JoinPath(folder, "notes.txt"), "keep me");
    WriteFileBytes(JoinPath(folder, "junk.HTML"), "not a page");
    ASSERT_EQ(::mkdir(JoinPath(folder, "d____3____x.HTML").c_str(), 0755), 0);
    WriteFileBytes(dir.File(kFailureLog), "log");

    const std::vector<ResultPageInfo> pages = ListResultPages(dir.Path());
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].counter, 1);
    EXPECT_EQ(pages[0].engineHost, "e.example");
    EXPECT_EQ(pages[1].counter, 2);
    EXPECT_EQ(pages[1].blogHost, "my_blog");
    EXPECT_EQ(pages[1].engineHost, "a/b");
    EXPECT_EQ(pages[2].counter, 10);
    EXPECT_EQ(pages[2].engineHost, "rpc.example:8080");
    EXPECT_EQ(pages[2].path, JoinPath(folder, "blog.example____10____rpc.example:8080.HTML"));
    EXPECT_TRUE(FileExists(pages[2].path));

    // A folder that holds other files than pages stays, with those files.
    ClearResults(dir.Path());
    EXPECT_TRUE(ListResultPages(dir.Path()).empty());
    EXPECT_FALSE(FileExists(JoinPath(folder, "junk.HTML")));
    EXPECT_TRUE(FileExists(JoinPath(folder, "notes.txt")));
    EXPECT_FALSE(FileExists(dir.File(kFailureLog)));

    ::rmdir(JoinPath(folder, "d____3____x.HTML").c_str());
    ::unlink(JoinPath(folder, "notes.txt").c_str());
    WriteFileBytes(JoinPath(folder, ResultPageName("b", 1, "e")), "page");
    WriteFileBytes(dir.File(kFailureLog), "log");
    ClearResults(dir.Path());
    EXPECT_FALSE(FileExists(folder));
    EXPECT_FALSE(FileExists(dir.File(kFailureLog)));

    // Nothing there: nothing to do, nothing created.
    ClearResults(dir.Path());
    EXPECT_FALSE(FileExists(folder));
    EXPECT_TRUE(ListResultPages(dir.Path()).empty());
}
