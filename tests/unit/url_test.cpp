// The one rule for an address without a scheme, libcurl's reading of a URL,
// and every client that fetches or pings going by them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "PeerProcess.h"
#include "core/net/CacheDownload.h"
#include "core/net/HttpClient.h"
#include "core/net/Url.h"
#include "core/net/UrlFilter.h"
#include "core/ping/PingMessage.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

TEST(Url, HttpGoesInFrontOnlyWhenTheAddressHasNoScheme) {
    const std::pair<std::string, std::string> cases[] = {
        {"example.com", "http://example.com"},
        {"example.com/path", "http://example.com/path"},
        // "http://" further on is no scheme of the address.
        {"example.com/?next=http://x", "http://example.com/?next=http://x"},
        {"example.com/a?u=https://b/c", "http://example.com/a?u=https://b/c"},
        {"HTTP://Example.com", "HTTP://Example.com"},
        {"http://example.com/", "http://example.com/"},
        {"https://example.com/", "https://example.com/"},
        // A scheme we do not fetch is still a scheme: the caller refuses it.
        {"ftp://files.example/x", "ftp://files.example/x"},
        {"svn+ssh://h.example/r", "svn+ssh://h.example/r"},
        {"a.b-c://h", "a.b-c://h"},
        // A port, a user name or a colon in the path is no scheme.
        {"host:8080/path", "http://host:8080/path"},
        {"127.0.0.1:8080/RPC2", "http://127.0.0.1:8080/RPC2"},
        {"user:pw@host/x", "http://user:pw@host/x"},
        {"mailto:someone@example.com", "http://mailto:someone@example.com"},
        // A scheme begins with a letter and holds no other characters.
        {"1http://x", "http://1http://x"},
        {"://x", "http://://x"},
        {"ht tp://x", "http://ht tp://x"},
        {" http://x", "http:// http://x"},
        {"http:/x", "http://http:/x"},
        {"", "http://"},
    };
    for (const auto& [address, expected] : cases) {
        EXPECT_EQ(WithDefaultScheme(address), expected) << address;
        EXPECT_EQ(HasScheme(address), address == expected) << address;
    }
}

TEST(Url, ParseUrlReadsThePartsAsLibcurlDoes) {
    auto parsed = ParseUrl("HTTP://Example.com:8080/a/b?q=1&r=http://x");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->sScheme, "http");
    EXPECT_EQ(parsed->sHost, "Example.com");
    EXPECT_EQ(parsed->sPort, "8080");
    EXPECT_EQ(parsed->sPortOrDefault, "8080");
    EXPECT_EQ(parsed->sPath, "/a/b");
    EXPECT_EQ(parsed->sQuery, "q=1&r=http://x");
    EXPECT_EQ(parsed->PathAndQuery(), "/a/b?q=1&r=http://x");

    parsed = ParseUrl("https://example.com");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->sPort, "");
    EXPECT_EQ(parsed->sPortOrDefault, "443");
    EXPECT_EQ(parsed->PathAndQuery(), "/");
    EXPECT_EQ(parsed->sUrl, "https://example.com/");

    parsed = ParseUrl("ftp://files.example/x");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->sScheme, "ftp");
    EXPECT_FALSE(IsWebScheme(parsed->sScheme));
    EXPECT_EQ(parsed->sPortOrDefault, "21");

    for (const char* unreadable : {"", "example.com", "http://", "http://host:99999/", "http://a b/"}) {
        EXPECT_EQ(ParseUrl(unreadable), std::nullopt) << unreadable;
    }
}

// The filters of ping --blog and history --blog/--engine take an address as
// the programs print it: a host, host:port, or a URL with or without scheme.
TEST(UrlFilter, NamesAddressesTheWayTheyArePrinted) {
    struct Case {
        const char* filter;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        // A URL with its scheme: that page only.
        {"http://blog.example/", "http://blog.example/", true},
        {"HTTP://BLOG.example", "http://blog.example/", true},
        {"http://blog.example/news", "http://blog.example/news/", true},
        {"http://blog.example/", "http://blog.example/news/", false},
        {"http://blog.example/", "https://blog.example/", false},
        {"http://blog.example:80/", "http://blog.example/", true},
        {"https://blog.example/", "https://blog.example:443/", true},
        {"http://blog.example:8080/", "http://blog.example/", false},
        // A host, or host:port: every page there.
        {"blog.example", "http://blog.example/", true},
        {"blog.example", "https://blog.example:8443/news/", true},
        {"BLOG.EXAMPLE", "http://blog.example/a?b=c", true},
        {"blog.example", "http://other.example/blog.example", false},
        {"blog.example", "http://www.blog.example/", false},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/RPC2", true},
        {"127.0.0.1:8080", "http://127.0.0.1:8081/RPC2", false},
        {"127.0.0.1:8080", "http://127.0.0.1/RPC2", false},
        {"blog.example:80", "http://blog.example/", true},
        {"blog.example:443", "https://blog.example/x/", true},
        {"[::1]:8080", "http://[::1]:8080/RPC2", true},
        // A URL without its scheme: that page, any scheme.
        {"127.0.0.1:8080/RPC2", "http://127.0.0.1:8080/RPC2", true},
        {"127.0.0.1:8080/RPC2", "http://127.0.0.1:8080/RPC3", false},
        {"blog.example/news/", "https://blog.example/news", true},
        {"blog.example/news/", "http://blog.example:8080/news/", true},
        {"blog.example:8080/news/", "http://blog.example/news/", false},
        {"blog.example/", "http://blog.example/", true},
        {"blog.example/", "http://blog.example/news/", false},
        {"blog.example/?p=1", "http://blog.example/?p=1", true},
        {"blog.example/?p=1", "http://blog.example/?p=2", false},
        // Addresses that are no URL match only the same text.
        {"not a url", "not a url", true},
        {"not a url", "NOT A URL/", true},
        {"not a url", "http://not/", false},
        {"blog.example", "not a url", false},
        {"", "http://blog.example/", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UrlFilter(c.filter).Matches(c.url), c.matches) << "filter " << c.filter << ", url " << c.url;
    }
}

// An address whose query holds "http://", and one whose scheme is in
// capitals, reach the loopback server through every client.
TEST(Url, EveryClientGoesByTheRule) {
    for (const char* v : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(v);
    PeerProcess site("vendor_site.py");
    ASSERT_TRUE(site.Start());
    PeerProcess engine("xmlrpc_engine.py");
    ASSERT_TRUE(engine.Start());
    TempDir dir;
    setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1);
    const std::string siteHost = "127.0.0.1:" + std::to_string(site.Port());
    const std::string engineHost = "127.0.0.1:" + std::to_string(engine.Port());

    for (const std::string& page : {siteHost + "/second?next=http://x", "HTTP://" + siteHost + "/second"}) {
        SCOPED_TRACE(page);
        CHttpClient client(dir.Path());
        EXPECT_EQ(client.GetPageLines(page), (std::vector<std::string>{"second page", "reached"}));
        const CacheDownloadResult cached = DownloadToCacheFile(page);
        ASSERT_TRUE(cached.ok) << cached.error;
        EXPECT_EQ(ReadFileBytes(cached.path), "second page\nreached\n");
    }
    // The file download asks for any other scheme over HTTP on the port named.
    {
        CHttpClient client(dir.Path());
        const std::string file = dir.File("download.bin");
        EXPECT_TRUE(client.DownloadFile("ftp://" + siteHost + "/second?via=ftp", file, nullptr));
        EXPECT_EQ(ReadFileBytes(file), "second page\nreached\n");
        const auto seen = site.Lines();
        EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /second?via=ftp"), seen.end());
    }
    unsetenv("XDG_CACHE_HOME");

    const std::string body = BuildPingRequest("T", "http://b.example/");
    for (const std::string& ping : {engineHost + "/RPC2?next=http://x", "HTTP://" + engineHost + "/RPC2"}) {
        SCOPED_TRACE(ping);
        CHttpClient client(dir.Path());
        EXPECT_NE(client.SubmitPing(ping, dir.File("out.html"), body, nullptr).find("Thanks for the ping."),
                  std::string::npos);
        EXPECT_EQ(EngineServer(ping), "http://" + engineHost);
    }
    EXPECT_FALSE(FileExists(dir.File("msg_dump.txt")));
}

}  // namespace
