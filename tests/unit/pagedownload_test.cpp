// Page lines and file downloads against a local stand-in of the vendor's site.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "PeerProcess.h"
#include "TestCert.h"
#include "core/net/HttpClient.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

using Lines = std::vector<std::string>;

class RecordingLabel : public IProgressLabel {
public:
    void SetLabelText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(text);
    }
    Lines Texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    Lines m_texts;
};

class AnsweringPrompt : public ICredentialPrompt {
public:
    bool AskCredentials(const std::string& url, std::string& user, std::string& password) override {
        ++m_nAsked;
        m_sUrl = url;
        user = "blogger";
        password = "s3cret";
        return true;
    }
    int m_nAsked = 0;
    std::string m_sUrl;
};

class Downloads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        s_certDir = std::make_unique<TempDir>();
        ASSERT_TRUE(MakeTestCertificate(s_certDir->Path()));
        setenv("PINGTIDE_CA_BUNDLE", s_certDir->File("cert.pem").c_str(), 1);
        s_http = std::make_unique<PeerProcess>("vendor_site.py");
        ASSERT_TRUE(s_http->Start());
        s_https = std::make_unique<PeerProcess>("vendor_site.py", std::vector<std::string>{"--tls", s_certDir->Path()});
        ASSERT_TRUE(s_https->Start());
    }
    static void TearDownTestSuite() {
        s_http.reset();
        s_https.reset();
        s_certDir.reset();
    }
    static std::string Http(const std::string& path) { return s_http->BaseUrl() + path; }
    static std::string Https(const std::string& path) { return s_https->BaseUrl("https") + path; }
    static bool Requested(PeerProcess& peer, const std::string& path) {
        Lines seen = peer.Lines();
        return std::find(seen.begin(), seen.end(), "GET " + path) != seen.end();
    }

    static std::unique_ptr<TempDir> s_certDir;
    static std::unique_ptr<PeerProcess> s_http;
    static std::unique_ptr<PeerProcess> s_https;
    TempDir m_dir;
};

std::unique_ptr<TempDir> Downloads::s_certDir;
std::unique_ptr<PeerProcess> Downloads::s_http;
std::unique_ptr<PeerProcess> Downloads::s_https;

const Lines kLinesPage = {"first", "", "third line", "last without break"};
const Lines kSecondPage = {"second page", "reached"};

TEST_F(Downloads, PageLinesDropCrAndKeepEmptyAndUnterminatedLines) {
    CHttpClient client;
    auto lines = client.GetPageLines(Http("/lines"));
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, kLinesPage);
    EXPECT_EQ(client.m_pageLines, kLinesPage);
    EXPECT_EQ(client.LastPage().nStatus, 200);
    EXPECT_TRUE(client.LastPage().bComplete);
    EXPECT_FALSE(client.LastPage().bSecure);
}

TEST_F(Downloads, UrlWithoutSchemeIsFetchedOverHttp) {
    CHttpClient client;
    std::string bare = "127.0.0.1:" + std::to_string(s_http->Port()) + "/second";
    auto lines = client.GetPageLines(bare);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, kSecondPage);
}

TEST_F(Downloads, PageRedirects) {
    struct Case {
        const char* name;
        std::string url;
        std::optional<Lines> expected;
    };
    const Case cases[] = {
        {"302 to a page answering 200", Http("/redirect"), kSecondPage},
        {"a redirect to a redirect", Http("/redirect-twice"), std::nullopt},
        {"303 without Location", Http("/redirect-nowhere"), std::nullopt},
        {"to a scheme that is no web scheme", Http("/redirect-to?url=ftp://127.0.0.1/x"), std::nullopt},
        {"from http to https", Http("/redirect-to?url=" + Https("/second")), kSecondPage},
        {"https to https", Https("/redirect"), kSecondPage},
        // A lower-case header name, and a Location relative to the request.
        {"relative to the host, lower-case name", Http("/redirect-relative"), kSecondPage},
        {"relative to the path", Http("/redirect-relative?to=second"), kSecondPage},
        {"relative over https", Https("/redirect-relative"), kSecondPage},
        {"relative, then once more", Http("/redirect-relative?to=/redirect"), std::nullopt},
        {"scheme-relative to http from https", Https("/redirect-to?url=//127.0.0.1:" +
                                                     std::to_string(s_http->Port()) + "/second"),
         std::nullopt},
    };
    for (const auto& c : cases) {
        CHttpClient client;
        EXPECT_EQ(client.GetPageLines(c.url), c.expected) << c.name;
    }
}

// libcurl speaks HTTP/2 to an https site that offers it; header names then
// come in lower case.
TEST_F(Downloads, RedirectsOverHttp2) {
    PeerProcess h2("h2_site.py", {"--tls", s_certDir->Path()});
    ASSERT_TRUE(h2.Start());
    const std::string base = h2.BaseUrl("https");
    struct Case {
        const char* name;
        std::string url;
        std::optional<Lines> expected;
    };
    const Case cases[] = {
        {"absolute Location", base + "/redirect", kSecondPage},
        {"relative Location", base + "/redirect-relative", kSecondPage},
        {"never to http", base + "/redirect-to?url=" + Http("/second?from=h2"), std::nullopt},
    };
    for (const auto& c : cases) {
        CHttpClient client;
        EXPECT_EQ(client.GetPageLines(c.url), c.expected) << c.name;
        if (c.expected) {
            EXPECT_TRUE(client.LastPage().bSecure) << c.name;
        }
    }
    const Lines seen = h2.Lines();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /second HTTP/2"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "NOT-H2"), seen.end());
    EXPECT_FALSE(Requested(*s_http, "/second?from=h2"));
}

// A server that trickles or floods cannot hold a download for ever nor fill
// memory or the disk: each has a total time limit and a size cap.
TEST_F(Downloads, PagesAndFilesHaveATimeLimitAndASizeCap) {
    PeerProcess hostile("hostile_server.py");  // "/trickle" never ends, "/huge" is 3 MiB
    ASSERT_TRUE(hostile.Start());
    const std::string trickle = hostile.BaseUrl() + "/trickle", huge = hostile.BaseUrl() + "/huge";

    CHttpClient defaults;
    EXPECT_EQ(defaults.m_nPageTimeLimitMs, 60 * 1000);
    EXPECT_EQ(defaults.m_nPageSizeCap, 1024u * 1024);
    EXPECT_EQ(defaults.m_nFileTimeLimitMs, 30 * 60 * 1000);
    EXPECT_EQ(defaults.m_nFileSizeCap, 512u * 1024 * 1024);

    // 3 MiB against the default 1 MiB cap of a page.
    CHttpClient client;
    auto lines = client.GetPageLines(huge);
    ASSERT_TRUE(lines.has_value());
    EXPECT_FALSE(client.LastPage().bComplete);
    EXPECT_EQ(client.LastPage().sError, "larger than 1024 KiB");
    size_t kept = 0;
    for (const auto& line : *lines) kept += line.size();
    EXPECT_LE(kept, 1024u * 1024);

    client.m_nPageTimeLimitMs = 500;
    const auto start = std::chrono::steady_clock::now();
    client.GetPageLines(trickle);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(client.LastPage().bComplete);
    EXPECT_EQ(client.LastPage().sError, "timed out");
    // The trickle never ends and never stays idle: only the limit ends it.
    EXPECT_LT(took, std::chrono::seconds(20));

    const std::string file = m_dir.File("NewUpdate.exe");
    client.m_nFileSizeCap = 1024 * 1024;
    EXPECT_FALSE(client.DownloadFile(huge, file, nullptr));
    EXPECT_FALSE(FileExists(file));
    client.m_nFileTimeLimitMs = 500;
    EXPECT_FALSE(client.DownloadFile(trickle, file, nullptr));
    EXPECT_FALSE(FileExists(file));
}

TEST_F(Downloads, HttpsNeverRedirectsToHttp) {
    CHttpClient client;
    const std::string target = "/second?from=https";
    EXPECT_EQ(client.GetPageLines(Https("/redirect-to?url=" + Http(target))), std::nullopt);
    EXPECT_FALSE(Requested(*s_http, target)) << "the plain http target must not be asked";
}

TEST_F(Downloads, NotFoundPageStillGivesItsBody) {
    CHttpClient client;
    auto lines = client.GetPageLines(Http("/missing"));
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (Lines{"<html>", "<body>Not here</body>", "</html>"}));
    EXPECT_EQ(client.LastPage().nStatus, 404);
}

TEST_F(Downloads, PasswordPageAsksOnceAndRetriesWithTheAnswer) {
    CHttpClient client;
    AnsweringPrompt prompt;
    auto lines = client.GetPageLines(Http("/auth"), &prompt);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (Lines{"welcome", "in"}));
    EXPECT_EQ(prompt.m_nAsked, 1);
    EXPECT_EQ(prompt.m_sUrl, Http("/auth"));

    // Without anyone to ask, the refusal's own body is the page.
    auto refused = client.GetPageLines(Http("/auth"));
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, (Lines{"<html>who are you</html>"}));
    EXPECT_EQ(client.LastPage().nStatus, 401);
}

TEST_F(Downloads, HttpsPageWithTrustedCertificate) {
    CHttpClient client;
    auto lines = client.GetPageLines(Https("/lines"));
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, kLinesPage);
    EXPECT_TRUE(client.LastPage().bSecure);

    // Reaching https through a plain http redirect is not a secure page.
    client.GetPageLines(Http("/redirect-to?url=" + Https("/lines")));
    EXPECT_EQ(client.m_pageLines, kLinesPage);
    EXPECT_FALSE(client.LastPage().bSecure);
}

TEST_F(Downloads, UnreachableServerGivesNoLinesAndSaysWhy) {
    ClosedPort gone;
    ASSERT_GT(gone.Port(), 0);
    std::string url = gone.BaseUrl() + "/lines";
    CHttpClient client;
    client.m_pageLines = {"stale"};
    auto lines = client.GetPageLines(url);
    ASSERT_TRUE(lines.has_value());
    EXPECT_TRUE(lines->empty());
    EXPECT_FALSE(client.LastPage().bComplete);
    EXPECT_FALSE(client.LastPage().sError.empty());
}

TEST_F(Downloads, FileArrivesWithProgressTexts) {
    struct Case {
        const char* name;
        std::string url;
        Lines labels;
    };
    const Case cases[] = {
        {"with Content-Length", Http("/bytes?n=2500"),
         {"Downloading update ..", "Read 1024/2500 bytes", "Read 2048/2500 bytes", "Read 2500/2500 bytes"}},
        {"without Content-Length", Http("/bytes?n=2500&nolength=1"),
         {"Downloading update ..", "Read 1024 bytes", "Read 2048 bytes", "Read 2500 bytes"}},
        {"over https", Https("/bytes?n=2500"),
         {"Downloading update ..", "Read 1024/2500 bytes", "Read 2048/2500 bytes", "Read 2500/2500 bytes"}},
    };
    std::string expected;
    for (int i = 0; i < 2500; ++i) expected += static_cast<char>((i % 251) + 1);
    for (const auto& c : cases) {
        CHttpClient client;
        RecordingLabel label;
        std::string file = m_dir.File("NewUpdate.exe");
        EXPECT_TRUE(client.DownloadFile(c.url, file, &label)) << c.name;
        EXPECT_EQ(ReadFileBytes(file), expected) << c.name;
        EXPECT_EQ(label.Texts(), c.labels) << c.name;
        EXPECT_TRUE(client.DownloadMessage().empty());
    }
}

TEST_F(Downloads, FailedDownloadsLeaveNoFile) {
    struct Case {
        const char* name;
        std::string url;
    };
    const Case cases[] = {
        {"an HTML page instead of the installer", Http("/fake-installer")},
        {"<html> in capitals in a later chunk", Http("/late-html")},
        {"the connection breaks half-way", Http("/broken")},
        {"a redirect to a redirect", Http("/redirect-twice")},
        {"https redirected to http", Https("/redirect-to?url=" + Http("/bytes"))},
        {"no server", "http://127.0.0.1:1/bytes"},
    };
    for (const auto& c : cases) {
        CHttpClient client;
        std::string file = m_dir.File("NewUpdate.exe");
        WriteFileBytes(file, "an older download");
        EXPECT_FALSE(client.DownloadFile(c.url, file, nullptr)) << c.name;
        EXPECT_FALSE(FileExists(file)) << c.name;
    }
}

TEST_F(Downloads, RedirectedAndPasswordProtectedDownloads) {
    CHttpClient client;
    std::string file = m_dir.File("page.txt");
    EXPECT_TRUE(client.DownloadFile(Http("/redirect"), file, nullptr));
    EXPECT_EQ(ReadFileBytes(file), "second page\nreached\n");

    AnsweringPrompt prompt;
    EXPECT_TRUE(client.DownloadFile(Http("/auth"), file, nullptr, &prompt));
    EXPECT_EQ(ReadFileBytes(file), "welcome\nin\n");
    EXPECT_EQ(prompt.m_nAsked, 1);
}

TEST_F(Downloads, NotFoundWithoutHtmlIsWrittenLikeAnyFile) {
    CHttpClient client;
    std::string file = m_dir.File("NewUpdate.exe");
    EXPECT_TRUE(client.DownloadFile(Http("/missing-plain"), file, nullptr));
    EXPECT_EQ(ReadFileBytes(file), "no such file, sorry\n");
}

TEST_F(Downloads, FileThatCannotBeCreatedIsReported) {
    CHttpClient client;
    std::string file = m_dir.File("no-such-folder/NewUpdate.exe");
    EXPECT_FALSE(client.DownloadFile(Http("/bytes"), file, nullptr));
    EXPECT_NE(client.DownloadMessage().find("no-such-folder/NewUpdate.exe"), std::string::npos)
        << client.DownloadMessage();
}

}  // namespace
