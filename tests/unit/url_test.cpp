// The one rule for an address without a scheme, libcurl's reading of a URL,
// and every client that fetches or pings going by them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "PeerProcess.h"
#include "core/net/CacheDownload.h"
#include "core/net/FileDownload.h"
#include "core/net/PageDownload.h"
#include "core/net/PingTransfers.h"
#include "core/net/Url.h"
#include "core/net/UrlFilter.h"
#include "core/ping/HostPart.h"
#include "core/ping/PingMessage.h"
#include "core/upgrade/Installer.h"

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
    EXPECT_EQ(parsed->scheme, "http");
    EXPECT_EQ(parsed->host, "Example.com");
    EXPECT_EQ(parsed->port, "8080");
    EXPECT_EQ(parsed->portOrDefault, "8080");
    EXPECT_EQ(parsed->path, "/a/b");
    EXPECT_EQ(parsed->query, "q=1&r=http://x");
    EXPECT_EQ(parsed->PathAndQuery(), "/a/b?q=1&r=http://x");

    parsed = ParseUrl("https://example.com");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->port, "");
    EXPECT_EQ(parsed->portOrDefault, "443");
    EXPECT_EQ(parsed->PathAndQuery(), "/");
    EXPECT_EQ(parsed->url, "https://example.com/");

    parsed = ParseUrl("ftp://files.example/x");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->scheme, "ftp");
    EXPECT_FALSE(IsWebScheme(parsed->scheme));
    EXPECT_EQ(parsed->portOrDefault, "21");

    // A host written with %XX reads as the host a connection goes to, and the
    // canonical form reads back the same.
    for (const auto& [written, host] :
         std::vector<std::pair<std::string, std::string>>{{"http://%31%32%37.1/", "127.0.0.1"},
                                                          {"http://@33%33333332", "19.222.67.84"},
                                                          {"http://ex%41mple.com/", "exAmple.com"}}) {
        parsed = ParseUrl(written);
        ASSERT_TRUE(parsed.has_value()) << written;
        EXPECT_EQ(parsed->host, host) << written;
        const auto again = ParseUrl(parsed->url);
        ASSERT_TRUE(again.has_value()) << written;
        EXPECT_EQ(again->host, host) << written;
        EXPECT_EQ(again->url, parsed->url) << written;
    }

    for (const char* unreadable : {"", "example.com", "http://", "http://host:99999/", "http://a b/"}) {
        EXPECT_EQ(ParseUrl(unreadable), std::nullopt) << unreadable;
    }
}

// HostPart, WithoutUserInfo and IsWebLink read an address as written, odd
// ones included: what pages, labels and the log show stays as it was.
TEST(WrittenUrl, OddAddressesReadTheSameEverywhere) {
    struct Case {
        std::string url;
        std::string host;             // HostPart
        std::string withoutUserInfo;  // WithoutUserInfo
        bool webLink;                 // IsWebLink
    };
    const Case cases[] = {
        {"http://user:secret@host.example/RPC2", "host.example", "http://host.example/RPC2", true},
        {"http://user@host.example:81/", "host.example:81", "http://host.example:81/", true},
        {"https://u:p@h.example?x=1", "h.example?x=1", "https://h.example?x=1", true},
        {"http://u@v@host.example/", "host.example", "http://host.example/", true},
        {"http://@host.example/", "host.example", "http://host.example/", true},
        {"http://user:pw@/x", "", "http:///x", true},
        {"http://u:p@h.example#frag@x", "h.example#frag@x", "http://h.example#frag@x", true},
        {"http://h.example/a@b", "h.example", "http://h.example/a@b", true},
        {"http://h.example?next=u@x", "h.example?next=u@x", "http://h.example?next=u@x", true},
        {"http://u:p%40q@h.example/", "h.example", "http://h.example/", true},
        {"user:pw@host.example/RPC2", "host.example", "host.example/RPC2", false},
        {"user@host.example", "host.example", "host.example", false},
        {"http://[::1]/RPC2", "[::1]", "http://[::1]/RPC2", true},
        {"http://[::1]:8080/x", "[::1]:8080", "http://[::1]:8080/x", true},
        {"http://u:p@[::1]:81/p", "[::1]:81", "http://[::1]:81/p", true},
        {"http://[fe80::1%25eth0]/", "[fe80::1%25eth0]", "http://[fe80::1%25eth0]/", true},
        {"http://[::1", "[::1", "http://[::1", true},
        {"http://h.example:8080/RPC2", "h.example:8080", "http://h.example:8080/RPC2", true},
        {"http://h.example:080/", "h.example:080", "http://h.example:080/", true},
        {"http://h.example:/x", "h.example:/x", "http://h.example:/x", true},
        {"http://h.example:99999/", "h.example:99999", "http://h.example:99999/", true},
        {"https://h.example:443/", "h.example:443", "https://h.example:443/", true},
        {"http://h.example:8080?x", "h.example:8080?x", "http://h.example:8080?x", true},
        {"host.example:8080/path", "80", "host.example:8080/path", false},
        {"127.0.0.1:8080/RPC2", "80", "127.0.0.1:8080/RPC2", false},
        {"www.example.com/blog", "w.example.com", "www.example.com/blog", false},
        {"www.example.com", "w.example.com", "www.example.com", false},
        {"rpc.example", "c.example", "rpc.example", false},
        {"/path/x", "ath", "/path/x", false},
        {"//host.example/x", "host.example", "//host.example/x", false},
        {"abc", "c", "abc", false},
        {"a", "", "a", false},
        {"", "", "", false},
        {"ab:cdef/gh", "ef", "ab:cdef/gh", false},
        {"mailto:someone@example.com", "example.com", "example.com", false},
        {"HTTP://Example.COM/Path", "Example.COM", "HTTP://Example.COM/Path", true},
        {"HTTPS://EXAMPLE.com", "EXAMPLE.com", "HTTPS://EXAMPLE.com", true},
        {"Http://U:P@Host.Example/", "Host.Example", "Http://Host.Example/", true},
        {"http://a b.example/", "a b.example", "http://a b.example/", false},
        {"http://h.example/x y", "h.example", "http://h.example/x y", false},
        {" http://h.example/", "h.example", " http://h.example/", false},
        {"http://h.example/\x09", "h.example", "http://h.example/\x09", false},
        {"http://h\x7F"
         ".example/",
         "h\x7F"
         ".example",
         "http://h\x7F"
         ".example/",
         false},
        {"http://", "", "http://", false},
        {"https://", "", "https://", false},
        {"http:///x", "/x", "http:///x", false},
        {"http://?x", "?x", "http://?x", true},
        {"http://#x", "#x", "http://#x", true},
        {"http://:80/", ":80", "http://:80/", true},
        {"http:", "", "http:", false},
        {"h:/", "", "h:/", false},
        {"ftp://files.example/x", "files.example", "ftp://files.example/x", false},
        {"javascript:alert(1)", "ert(1)", "javascript:alert(1)", false},
        {"file:///etc/passwd", "/etc", "file:///etc/passwd", false},
        {"1http://u:p@x/", "x", "1http://x/", false},
        {"http:/x", "", "http:/x", false},
        {"http:\\\\h.example\\", "h.example\\", "http:\\\\h.example\\", false},
        {"http://h.example//a", "h.example", "http://h.example//a", true},
        // A path is no authority: an '@' in it hides nothing.
        {"/a@b", "b", "/a@b", false},
        {"?u@h", "h", "?u@h", false},
        // Credentials before an address that holds "://" further on.
        {"http://user:secret@a://b", "a://b", "http://a://b", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HostPart(c.url), c.host);
        EXPECT_EQ(WithoutUserInfo(c.url), c.withoutUserInfo);
        EXPECT_EQ(IsWebLink(c.url), c.webLink);
    }
}

TEST(WrittenUrl, SplitsWithoutChangingAByte) {
    const WrittenUrl w = SplitWrittenUrl("HTTP://u:p@Host.Example:080/a?b#c");
    EXPECT_EQ(w.scheme, "HTTP");
    EXPECT_EQ(w.authority, "u:p@Host.Example:080");
    EXPECT_EQ(w.rest, "/a?b#c");
    EXPECT_EQ(UserInfoLength(w.authority), 4u);

    const WrittenUrl bare = SplitWrittenUrl("host.example?x=http://y");
    EXPECT_EQ(bare.scheme, "host.example?x=http");
    EXPECT_EQ(bare.authority, "y");
    const WrittenUrl none = SplitWrittenUrl("host.example/p");
    EXPECT_EQ(none.scheme, "");
    EXPECT_EQ(none.authority, "host.example");
    EXPECT_EQ(none.rest, "/p");
    EXPECT_EQ(UserInfoLength("h.example?u@x"), 0u);
    EXPECT_EQ(UserInfoLength("a@b@c"), 4u);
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
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"172.32.0.1", true},
        {"100.128.0.1", true},
        {"2606:4700::1111", true},
        {"::ffff:93.184.216.34", true},
        {"127.0.0.1", false},
        {"127.200.1.1", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"192.168.1.1", false},
        {"169.254.169.254", false},
        {"100.64.0.1", false},
        {"0.0.0.0", false},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"fe80::1%eth0", false},
        {"fd00::1", false},
        {"fc00::1", false},
        {"ff02::1", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.0.0.1", false},
        {"64:ff9b::a9fe:a9fe", false},
        {"[::1]", false},
        {"", false},
        {"localhost", false},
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
