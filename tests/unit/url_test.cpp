// The one rule for an address without a scheme, libcurl's reading of a URL,
// and every client that fetches or pings going by them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "PeerProcess.h"
#include "core/net/CacheDownload.h"
#include "core/net/FileDownload.h"
#include "core/net/PageDownload.h"
#include "core/net/PingTransfers.h"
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
        EXPECT_EQ(DownloadPage(PageRequest(page)).lines, (std::vector<std::string>{"second page", "reached"}));
        const CacheDownloadResult cached = DownloadToCacheFile(page);
        ASSERT_TRUE(cached.ok) << cached.error;
        EXPECT_EQ(ReadFileBytes(cached.path), "second page\nreached\n");
    }
    // The file download asks for any other scheme over HTTP on the port named.
    {
        const std::string file = dir.File("download.bin");
        EXPECT_TRUE(DownloadFile(FileRequest("ftp://" + siteHost + "/second?via=ftp", file)).written);
        EXPECT_EQ(ReadFileBytes(file), "second page\nreached\n");
        const auto seen = site.Lines();
        EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /second?via=ftp"), seen.end());
    }
    unsetenv("XDG_CACHE_HOME");

    const std::string body = BuildPingRequest("T", "http://b.example/");
    for (const std::string& ping : {engineHost + "/RPC2?next=http://x", "HTTP://" + engineHost + "/RPC2"}) {
        SCOPED_TRACE(ping);
        CPingTransfers transport(dir.Path());
        EXPECT_NE(transport.Ping({ping, body}).exchange.reply.find("Thanks for the ping."), std::string::npos);
        EXPECT_EQ(EngineServer(ping), "http://" + engineHost);
    }
    EXPECT_FALSE(FileExists(dir.File("msg_dump.txt")));
}

}  // namespace

// ---- where a redirect may lead ----

TEST(AddressRule, PublicAndNonPublicAddresses) {
    const std::pair<const char*, bool> cases[] = {
        {"93.184.216.34", true},    {"8.8.8.8", true},          {"172.32.0.1", true},
        {"100.128.0.1", true},      {"2606:4700::1111", true},  {"::ffff:93.184.216.34", true},
        {"127.0.0.1", false},       {"127.200.1.1", false},     {"10.1.2.3", false},
        {"172.16.0.1", false},      {"172.31.255.255", false},  {"192.168.1.1", false},
        {"169.254.169.254", false}, {"100.64.0.1", false},      {"0.0.0.0", false},
        {"224.0.0.1", false},       {"255.255.255.255", false}, {"::1", false},
        {"::", false},              {"fe80::1", false},         {"fe80::1%eth0", false},
        {"fd00::1", false},         {"fc00::1", false},         {"ff02::1", false},
        {"::ffff:127.0.0.1", false}, {"::ffff:10.0.0.1", false}, {"64:ff9b::a9fe:a9fe", false},
        {"[::1]", false},           {"", false},                {"localhost", false},
    };
    for (const auto& [ip, isPublic] : cases) EXPECT_EQ(IsPublicAddress(ip), isPublic) << ip;
}

TEST(AddressRule, OncePublicNeverPrivateAgain) {
    struct Case {
        const char* name;
        std::vector<std::string> hops;
        size_t refusedAt;  // hops.size(): none refused
    };
    const Case cases[] = {
        {"loopback to loopback", {"127.0.0.1", "127.0.0.1", "::1"}, 3},
        {"private to public", {"192.168.1.1", "93.184.216.34"}, 2},
        {"public to public", {"93.184.216.34", "8.8.8.8"}, 2},
        {"public to loopback", {"93.184.216.34", "127.0.0.1"}, 1},
        {"public to link-local", {"8.8.8.8", "169.254.169.254"}, 1},
        {"private, public, private", {"10.0.0.1", "8.8.8.8", "10.0.0.2"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RedirectGuard guard;
        size_t refusedAt = c.hops.size();
        for (size_t i = 0; i < c.hops.size() && refusedAt == c.hops.size(); ++i)
            if (!guard.Allow(c.hops[i])) refusedAt = i;
        EXPECT_EQ(refusedAt, c.refusedAt);
        EXPECT_EQ(guard.Refused(), c.refusedAt < c.hops.size());
    }
}

// The servers are all on loopback, so the first one is called public here:
// a redirect from it to a name that resolves to loopback is refused before
// anything is asked there, by the title scan's download and the page download.
TEST(AddressRule, RedirectsFromAPublicServerToLoopbackAreRefused) {
    PeerProcess site("vendor_site.py");
    ASSERT_TRUE(site.Start());
    TempDir dir;
    setenv("XDG_CACHE_HOME", dir.Path().c_str(), 1);
    auto firstIsPublic = [] {
        return [connections = std::make_shared<int>(0)](const std::string& ip) {
            return (*connections)++ == 0 || IsPublicAddress(ip);
        };
    };
    const std::string inside = "http://localhost:" + std::to_string(site.Port()) + "/second?inside=";
    const std::string start = site.BaseUrl() + "/redirect-to?url=" + inside;
    auto asked = [&site](const std::string& what) {
        const auto seen = site.Lines();
        return std::find(seen.begin(), seen.end(), "GET /second?inside=" + what) != seen.end();
    };

    PageRequest pageRequest(start + "page");
    pageRequest.limits.isPublicAddress = firstIsPublic();
    const PageResult page = DownloadPage(pageRequest);
    EXPECT_EQ(page.lines, std::nullopt);
    EXPECT_EQ(page.error, kPrivateRedirectReason);
    EXPECT_FALSE(asked("page"));

    FileRequest fileRequest(start + "file", dir.File("file.bin"));
    fileRequest.limits.isPublicAddress = firstIsPublic();
    EXPECT_FALSE(DownloadFile(fileRequest).written);
    EXPECT_FALSE(asked("file"));

    CacheDownloadLimits limits;
    limits.isPublicAddress = firstIsPublic();
    const CacheDownloadResult cached = DownloadToCacheFile(start + "cache", nullptr, limits);
    EXPECT_FALSE(cached.ok);
    EXPECT_FALSE(cached.cancelled);
    EXPECT_EQ(cached.error, kPrivateRedirectReason);
    EXPECT_FALSE(asked("cache"));

    // Loopback to loopback, as the real rule sees it, is followed.
    EXPECT_EQ(DownloadPage(PageRequest(start + "local")).lines, (std::vector<std::string>{"second page", "reached"}));
    const CacheDownloadResult localCache = DownloadToCacheFile(start + "local-cache");
    EXPECT_TRUE(localCache.ok) << localCache.error;
    EXPECT_TRUE(asked("local") && asked("local-cache"));
    unsetenv("XDG_CACHE_HOME");
}
