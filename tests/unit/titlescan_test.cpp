// The title scan, character references, and page downloads into the cache.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "TestCert.h"
#include "core/app/Charset.h"
#include "core/app/HtmlEntities.h"
#include "core/app/Text.h"
#include "core/app/TitleScan.h"
#include "core/net/CacheDownload.h"
#include "core/ping/PingMessage.h"

using namespace pingtide;
using pingtide::test::PeerProcess;
using pingtide::test::TempDir;

namespace {

std::optional<std::string> Scan(const std::string& page) {
    std::istringstream in(page);
    return ScanTitle(in);
}

struct ScanCase {
    const char* name;
    std::string page;
    std::optional<std::string> title;
};

TEST(TitleScan, FindsTheFirstTitleAsPagesWriteIt) {
    const std::string piece(4999, 'x');
    const ScanCase cases[] = {
        {"plain", "<html><head><title>My Blog</title></head>", "My Blog"},
        {"capital tags keep the title's case", "<HTML><TITLE>Shouting BLOG</TITLE>", "Shouting BLOG"},
        {"mixed-case tags", "<Title>Mixed</tItLe>", "Mixed"},
        {"lines joined without separators", "<title>one\r\ntwo \r\n three\r\n</title>\r\n", "onetwo  three"},
        {"LF line ends", "<title>one\ntwo</title>\n", "onetwo"},
        {"leading spaces removed, trailing kept", "<title>   Spaced  </title>", "Spaced  "},
        {"a tab is not removed; it becomes a space", "<title>\t Tabbed</title>", "  Tabbed"},
        {"empty element", "<title></title>", ""},
        {"only spaces", "<title>   </title>", ""},
        {"no title at all", "<html><body>nothing</body></html>\n", std::nullopt},
        {"unterminated title", "<title>never ends\nstill going\n", std::nullopt},
        {"empty page", "", std::nullopt},
        {"start tag with attributes is passed over", "<title lang=en>No</title>\n<title>Later</title>\n", "Later"},
        {"first title only", "<title>First</title>\n<title>Second</title>\n", "First"},
        {"markup inside stays", "<title>A <b>bold</b> blog</title>", "A <b>bold</b> blog"},
        {"named references decoded", "<title>Tom &amp; Jerry &lt;3 &quot;x&quot; &#39;y&#39;</title>",
         "Tom & Jerry <3 \"x\" 'y'"},
        {"numeric references become UTF-8", "<title>caf&#233; &#x263A; &#X1F600;</title>",
         "caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80"},
        {"unknown references stay", "<title>&copy; &nbsp &#xZZ; a & b &bogus;</title>",
         "\xC2\xA9 \xC2\xA0 &#xZZ; a & b &bogus;"},
        {"title split across a piece boundary", std::string(4990, 'x') + "<title>Split Title</title>\n", "Split Title"},
        {"end tag in the next piece", piece + "<title>Across" + std::string(4999 - 13, 'y') + "</title>",
         "Across" + std::string(4999 - 13, 'y')},
        {"start tag cut by a piece boundary is not seen", std::string(4995, 'x') + "<title>Cut</title>\n",
         std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Scan(c.page), c.title) << c.name;
    }
}

TEST(TitleScan, MissingFileHasNoTitle) {
    TempDir dir;
    EXPECT_EQ(ScanTitleFile(dir.File("absent.html")), std::nullopt);
}

TEST(TitleScan, DecodesReferencesOutsideTitlesToo) {
    const std::pair<std::string, std::string> cases[] = {
        {"a &amp;amp; b", "a &amp; b"},  // decoded once only
        {"&#0;", "\xEF\xBF\xBD"},
        {"&#xD800;", "\xEF\xBF\xBD"},
        {"&#99999999999;", "\xEF\xBF\xBD"},
        {"&#65;&#x42;", "AB"},
        {"&#;", "&#;"},
        {"&apos;&gt;", "'>"},
        {"trailing &", "trailing &"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DecodeCharacterReferences(in), out) << in;
}

// Named references as a browser reads them in text: every name of the
// HTML list, the legacy ones without ';', the longest name first.
TEST(TitleScan, DecodesNamedReferences) {
    const std::pair<std::string, std::string> cases[] = {
        {"Caf&eacute; &amp; Bar", "Caf\xC3\xA9 & Bar"},
        {"a&nbsp;b",
         "a\xC2\xA0"
         "b"},
        {"&raquo; &rsquo;s &hellip; &copy; 2026", "\xC2\xBB \xE2\x80\x99s \xE2\x80\xA6 \xC2\xA9 2026"},
        {"&copy 2026", "\xC2\xA9 2026"},                  // legacy name without ';'
        {"&eacutex", "\xC3\xA9x"},                        // legacy name followed by a letter
        {"&rsquo no semicolon", "&rsquo no semicolon"},   // not a legacy name: needs its ';'
        {"&notin; &notit;", "\xE2\x88\x89 \xC2\xACit;"},  // longest match, then the legacy "not"
        {"&NotEqualTilde;", "\xE2\x89\x82\xCC\xB8"},      // two characters
        {"&Eacute;&eacute;", "\xC3\x89\xC3\xA9"},         // letter case counts
        {"&AMP;&amp", "&&"},
        {"&EACUTE; &bogus; &", "&EACUTE; &bogus; &"},
        {"&;", "&;"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(DecodeCharacterReferences(in), out) << in;
}

TEST(TitleScan, EveryNameOfTheListIsFound) {
    EXPECT_EQ(kHtmlEntityCount, 2231u);
    for (std::size_t i = 0; i < kHtmlEntityCount; ++i) {
        const HtmlEntity& e = kHtmlEntities[i];
        // Followed by a byte no name holds: the match is the name itself.
        EXPECT_EQ(DecodeCharacterReferences(std::string("&") + e.name + "\x01"), std::string(e.characters) + "\x01")
            << e.name;
    }
}

// Pages come from a local web server; downloads land in a private cache.
class PageTitles : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CACHE_HOME", m_cache.Path().c_str(), 1);
        ASSERT_GT(m_peer.Port(), 0);
        m_peer.ForgetLines();
    }
    void TearDown() override { unsetenv("XDG_CACHE_HOME"); }
    std::string Url(const std::string& path) { return m_peer.BaseUrl() + path; }

    TempDir m_cache;
    PeerProcess& m_peer = pingtide::test::SharedPeer("web_pages.py");  // one for the program
};

TEST_F(PageTitles, FindPageTitleReadsTheServedPage) {
    const std::pair<std::string, std::string> cases[] = {
        {"/plain", "Plain Title"},
        {"/upper", "Upper Case Title"},
        {"/multiline", "First linesecond line"},
        {"/entities", "Tom & Jerry <3 \"caf\xC3\xA9\" \xE2\x98\xBA"},
        {"/entities-named", "Caf\xC3\xA9\xC2\xA0\xC2\xBB Tom\xE2\x80\x99s \xC2\xA9 2026\xE2\x80\xA6"},
        {"/large", "Large Page"},  // the first MiB is read, the rest is no error
        {"/large-late", ""},       // a title that closes past the first MiB is not read
        {"/spaces", "Spaced out  "},
        {"/redirect1", "Plain Title"},  // one redirect is followed
        {"/redirect6", ""},             // six are too many
        {"/missing", ""},               // an error status is no page, whatever its body
        {"/notitle", ""},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(FindPageTitle(Url(path)), title) << path;
}

// A title is stored as UTF-8 whatever the page's encoding: the HTTP header's
// charset, else the page's <meta>, else UTF-8, else Windows-1252.
TEST_F(PageTitles, TitlesAreDecodedByThePagesCharset) {
    const std::pair<std::string, std::string> cases[] = {
        {"/charset/header-latin1", "Caf\xC3\xA9 \xC3\xA9"},
        {"/charset/meta-latin1", "Caf\xC3\xA9"},
        {"/charset/http-equiv-1252",
         "\xE2\x80\x9C"
         "Caf\xC3\xA9\xE2\x80\x9D"},
        {"/charset/undeclared-latin1", "Caf\xC3\xA9"},
        {"/charset/undeclared-utf8", "Caf\xC3\xA9"},
        {"/charset/header-koi8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"/charset/header-over-meta", "Caf\xC3\xA9"},
        {"/charset/header-utf16-ascii", "Plain ASCII"},
        {"/charset/meta-utf16-ascii", "Caf\xC3\xA9"},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(FindPageTitle(Url(path)), title) << path;
}

// The command line reads titles the same way: blogs add and import store UTF-8.
TEST_F(PageTitles, CommandLineStoresDecodedTitles) {
    TempDir home;
    const pingtide::test::EnvVars env = {{"PINGTIDE_HOME", home.Path()}};
    auto add = pingtide::test::RunCliProcess({"blogs", "add", Url("/charset/meta-latin1")}, env);
    EXPECT_EQ(add.code, 0) << add.err;
    // A page over the size limit is read as far as the limit, not refused.
    auto large = pingtide::test::RunCliProcess({"blogs", "add", Url("/large")}, env);
    EXPECT_EQ(large.code, 0) << large.err;
    EXPECT_EQ(large.err.find("larger than"), std::string::npos) << large.err;
    pingtide::test::WriteFileBytes(home.File("list.txt"),
                                   Url("/charset/header-koi8") + "\n" + Url("/entities-named") + "\n");
    auto import = pingtide::test::RunCliProcess({"import", home.File("list.txt")}, env);
    EXPECT_EQ(import.code, 0) << import.err;
    EXPECT_EQ(pingtide::test::ReadFileBytes(home.File("pingexpansion.dat")),
              Url("/charset/meta-latin1") + "\r\nCaf\xC3\xA9\r\n" + Url("/large") + "\r\nLarge Page\r\n" +
                  Url("/charset/header-koi8") + "\r\n\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n" +
                  Url("/entities-named") +
                  "\r\nCaf\xC3\xA9\xC2\xA0\xC2\xBB Tom\xE2\x80\x99s \xC2\xA9 2026\xE2\x80\xA6\r\n");
}

TEST(Charset, DecodingTable) {
    struct Case {
        std::string bytes, charset, text;
    };
    const Case cases[] = {
        {"plain", "", "plain"},
        {"Caf\xC3\xA9", "utf-8", "Caf\xC3\xA9"},
        {"Caf\xE9", "UTF-8", "Caf\xC3\xA9"},  // declared UTF-8, but it is not
        {"Caf\xE9", "latin1", "Caf\xC3\xA9"},
        {"\x80", "ISO-8859-1", "\xE2\x82\xAC"},  // read as Windows-1252, as browsers do
        {"\x81", "", "\xEF\xBF\xBD"},            // undefined in Windows-1252
        {"\xE9", "no-such-charset", "\xC3\xA9"},
        {"\xC0\xAF", "", "\xC3\x80\xC2\xAF"},                  // an overlong form is no UTF-8
        {"\xED\xA0\x80", "", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // nor a surrogate
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeToUtf8(c.bytes, c.charset), c.text) << c.bytes << " " << c.charset;

    // Whatever a wide charset's bytes hold (code points past U+10FFFF, lone
    // surrogates, a cut-off unit), what comes out is UTF-8.
    const std::pair<std::string, const char*> wide[] = {
        {std::string("\x7F\xFF\xFF\xFF", 4), "ucs-4"}, {std::string("\0\x11\0\0", 4), "UTF-32BE"},
        {std::string("\0\0\xD8\0", 4), "ucs-4"},       {std::string("\x00\xD8\x41\x00", 4), "utf-16le"},
        {std::string("CafitCCC63A;", 12), "ucs-4"},    {std::string("\xFF\xFE\x41", 3), "utf-16"},
    };
    for (const auto& [bytes, charset] : wide) EXPECT_TRUE(IsValidUtf8(DecodeToUtf8(bytes, charset))) << charset;
    // A code point past U+10FFFF is one U+FFFD, not one for each byte of it.
    EXPECT_EQ(DecodeToUtf8(std::string("\x7F\xFF\xFF\xFF", 4), "ucs-4"), "\xEF\xBF\xBD");

    EXPECT_EQ(CharsetFromContentType("text/html; charset=ISO-8859-1"), "iso-8859-1");
    EXPECT_EQ(CharsetFromContentType("text/html;charset=\"UTF-8\""), "utf-8");
    EXPECT_EQ(CharsetFromContentType("text/html"), "");
    EXPECT_EQ(CharsetFromPage("<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=koi8-r\">"), "koi8-r");
    EXPECT_EQ(CharsetFromPage("<meta name=\"x\"><meta charset='windows-1251'/>"), "windows-1251");
    EXPECT_EQ(CharsetFromPage("\xEF\xBB\xBF<title>x</title>"), "utf-8");
    EXPECT_EQ(CharsetFromPage("<title>charset=x</title>"), "");

    EXPECT_EQ(ListLineText("Caf\xC3\xA9"), "Caf\xC3\xA9");
    EXPECT_EQ(ListLineText("Caf\xE9"), "Caf\xC3\xA9");
}

// Windows-1252 is read one way: as the system's converter reads it, and
// the ping request reads an older list byte as the window shows it.
TEST(Charset, Windows1252IsReadOneWay) {
    iconv_t cd = iconv_open("UTF-8", "WINDOWS-1252");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        char in = static_cast<char>(b);
        char out[8];
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1, outLeft = sizeof out;
        const bool known = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const std::string expected = known ? std::string(out, static_cast<size_t>(outPtr - out)) : "\xEF\xBF\xBD";
        std::string text;
        PutUtf8(text, Windows1252Char(static_cast<unsigned char>(b)));
        EXPECT_EQ(text, expected);
        if (b < 0x80) continue;
        EXPECT_EQ(ListLineText(std::string(1, in)), expected);
        EXPECT_NE(BuildPingRequest(std::string(1, in), "u").find("<value>" + expected + "</value>"), std::string::npos);
    }
    iconv_close(cd);
    EXPECT_EQ(Utf8CharAt("\xE2\x82\xAC", 0).codePoint, U'\u20AC');
    EXPECT_EQ(Utf8CharAt("\xE2\x82\xAC", 0).length, 3u);
    EXPECT_EQ(Utf8CharAt("\xE2\x82", 0).length, 0u);          // cut short
    EXPECT_EQ(Utf8CharAt("\xF4\x90\x80\x80", 0).length, 0u);  // past U+10FFFF
}

TEST_F(PageTitles, LookUpTellsWhyThereIsNoTitle) {
    TitleLookup notFound = LookUpPageTitle(Url("/missing"));
    EXPECT_EQ(notFound.outcome, TitleLookup::kDownloadFailed);
    EXPECT_NE(notFound.error.find("404"), std::string::npos) << notFound.error;

    EXPECT_EQ(LookUpPageTitle(Url("/notitle")).outcome, TitleLookup::kNoTitle);
    EXPECT_EQ(LookUpPageTitle("htp").outcome, TitleLookup::kBadUrl);

    TitleLookup tooMany = LookUpPageTitle(Url("/redirect6"));
    EXPECT_EQ(tooMany.outcome, TitleLookup::kDownloadFailed);
    EXPECT_NE(tooMany.error.find("redirect"), std::string::npos) << tooMany.error;

    // The chain was followed to its sixth redirect and no further.
    auto lines = m_peer.Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GET /hop/1"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "GET /plain"), lines.end());
}

TEST_F(PageTitles, DownloadLandsInTheCacheFolder) {
    CacheDownloadResult result = DownloadToCacheFile(Url("/plain"));
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path.rfind(m_cache.Path() + "/pingtide/", 0), 0u) << result.path;
    EXPECT_EQ(pingtide::test::ReadFileBytes(result.path),
              "<html><head><title>Plain Title</title></head><body>x</body></html>\r\n");

    CacheDownloadResult failed = DownloadToCacheFile(Url("/missing"));
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.cancelled);
}

TEST_F(PageTitles, ARelativeCacheHomeIsIgnored) {
    // A relative XDG_CACHE_HOME would put the page wherever the program was
    // started; the home's .cache is used instead.
    TempDir home, started;
    const char* oldHome = std::getenv("HOME");
    const std::optional<std::string> savedHome = oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    const std::filesystem::path savedCwd = std::filesystem::current_path();
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CACHE_HOME", "relative-cache", 1);
    std::filesystem::current_path(started.Path());
    const CacheDownloadResult result = DownloadToCacheFile(Url("/plain"));
    std::filesystem::current_path(savedCwd);
    if (savedHome) setenv("HOME", savedHome->c_str(), 1);
    else unsetenv("HOME");

    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.path.rfind(home.File(".cache/pingtide/"), 0), 0u) << result.path;
    EXPECT_FALSE(std::filesystem::exists(started.File("relative-cache")));
}

TEST_F(PageTitles, OnlyHttpAndHttpsAreFetched) {
    pingtide::test::WriteFileBytes(m_cache.File("local.html"), "<title>Local</title>");
    CacheDownloadResult result = DownloadToCacheFile("file://" + m_cache.File("local.html"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(FindPageTitle("file://" + m_cache.File("local.html") + "?http"), "");
}

TEST_F(PageTitles, UnreachableServerGivesAReason) {
    pingtide::test::ClosedPort gone;
    ASSERT_GT(gone.Port(), 0);
    std::string url = gone.BaseUrl() + "/plain";
    CacheDownloadResult result = DownloadToCacheFile(url);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "cannot connect to the server");
    EXPECT_EQ(FindPageTitle(url), "");
}

TEST_F(PageTitles, CancelStopsASlowDownload) {
    std::atomic<bool> cancel{false};
    // Cancel once the download is under way: the server has the request.
    std::thread canceller([&] {
        for (int i = 0; i < 200; ++i) {
            const auto lines = m_peer.Lines();
            if (std::find(lines.begin(), lines.end(), "GET /slow") != lines.end()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        cancel = true;
    });
    CacheDownloadResult result = DownloadToCacheFile(Url("/slow"), &cancel);
    canceller.join();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.error, "cancelled");
}

// What the cache folder holds, names only.
std::vector<std::string> CacheFiles(const TempDir& cache) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(cache.Path() + "/pingtide", ec))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST_F(PageTitles, CutShortDownloadsLeaveNothingInTheCache) {
    PeerProcess hostile("hostile_server.py");  // "/trickle" never ends, "/huge" is 3 MiB
    ASSERT_TRUE(hostile.Start());

    // 3 MiB against a page's 1 MiB: its first MiB is kept, and no more is read.
    CacheDownloadResult tooBig = DownloadToCacheFile(hostile.BaseUrl() + "/huge");
    ASSERT_TRUE(tooBig.ok) << tooBig.error;
    EXPECT_TRUE(tooBig.cut);
    EXPECT_EQ(std::filesystem::file_size(tooBig.path), 1024u * 1024);
    std::filesystem::remove(tooBig.path);
    CacheDownloadResult exact = DownloadToCacheFile(hostile.BaseUrl() + "/huge", nullptr, {60000, 3 * 1024 * 1024});
    ASSERT_TRUE(exact.ok) << exact.error;
    EXPECT_FALSE(exact.cut);
    EXPECT_EQ(std::filesystem::file_size(exact.path), 3u * 1024 * 1024);
    std::filesystem::remove(exact.path);

    // A page that never ends and never idles ends at the time limit.
    const auto start = std::chrono::steady_clock::now();
    CacheDownloadResult endless = DownloadToCacheFile(hostile.BaseUrl() + "/trickle", nullptr, {500, 1024 * 1024});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(endless.ok);
    EXPECT_EQ(endless.error, "the server did not answer in time");

    std::atomic<bool> cancel{true};
    EXPECT_TRUE(DownloadToCacheFile(Url("/slow"), &cancel).cancelled);
    EXPECT_EQ(CacheFiles(m_cache), std::vector<std::string>{});

    CacheDownloadResult fine = DownloadToCacheFile(Url("/plain"));
    ASSERT_TRUE(fine.ok) << fine.error;
    EXPECT_EQ(fine.contentType, "text/html");
    EXPECT_EQ(CacheFiles(m_cache).size(), 1u);
}

// A program that ends (here: is killed) while a page comes in leaves no
// partial file in the cache folder.
TEST_F(PageTitles, ProgramEndingDuringADownloadLeavesNothingInTheCache) {
    TempDir home;
    m_peer.ForgetLines();
    pingtide::test::CliProcess cli =
        pingtide::test::StartCliProcess({"blogs", "add", Url("/slow-noted")}, {{"PINGTIDE_HOME", home.Path()}});
    ASSERT_TRUE(cli.Started());
    // The second byte goes out half a second after the first: by then the
    // first has come in and the download is under way.
    ASSERT_TRUE(m_peer.AwaitLines([](const std::vector<std::string>& lines) {
        return std::find(lines.begin(), lines.end(), "SENT /slow-noted 2") != lines.end();
    })) << "the page's first bytes never went out";
    ASSERT_TRUE(cli.Signal(SIGKILL));
    EXPECT_EQ(cli.Wait().signal, SIGKILL);
    EXPECT_EQ(CacheFiles(m_cache), std::vector<std::string>{});
}

TEST(PageTitlesTls, HttpsPageWithATrustedCertificate) {
    TempDir cache, certs;
    ASSERT_TRUE(pingtide::test::MakeTestCertificate(certs.Path()));
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    setenv("PINGTIDE_CA_BUNDLE", certs.File("cert.pem").c_str(), 1);
    PeerProcess peer("web_pages.py", {"--tls", certs.Path()});
    ASSERT_TRUE(peer.Start());
    EXPECT_EQ(FindPageTitle(peer.BaseUrl("https") + "/upper"), "Upper Case Title");
    unsetenv("PINGTIDE_CA_BUNDLE");
    unsetenv("XDG_CACHE_HOME");
}

}  // namespace
