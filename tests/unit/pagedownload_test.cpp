// Page lines and file downloads against a local stand-in of the vendor's site.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "PeerProcess.h"
#include "TestCert.h"
#include "core/net/FileDownload.h"
#include "core/net/PageDownload.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

using Lines = std::vector<std::string>;

// Keeps the texts in the order they were set, so a test can compare the complete sequence and not
// just the last one. The mutex allows setting and reading on different threads.
class RecordingLabel : public IProgressLabel {
public:
    void SetLabelText(const std::string& text) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_texts.push_back(text);
    }
    // Returns a copy made under the lock, so the caller's list cannot change while it is compared.
    Lines Texts() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

private:
    std::mutex m_mutex;
    Lines m_texts;
};

// Gives the same credentials to whoever asks. The counter tells a single question from repeated
// ones, and the address shows what the question was about.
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

// Without a prompt there is nobody to ask for a password, and without limits the defaults of
// TransportLimits apply.
PageResult Page(const std::string& url, ICredentialPrompt* prompt = nullptr, const TransportLimits& limits = {}) {
    PageRequest request;
    request.url = url;
    request.prompt = prompt;
    request.limits = limits;
    return DownloadPage(request);
}

FileResult Download(const std::string& url, const std::string& localFile, IProgressLabel* progress = nullptr,
                    ICredentialPrompt* prompt = nullptr, const TransportLimits& limits = {}) {
    FileRequest request;
    request.url = url;
    request.localFile = localFile;
    request.progress = progress;
    request.prompt = prompt;
    request.limits = limits;
    return DownloadFile(request);
}

// Two peers run the same script, one over plain http and one over TLS, which lets a test redirect
// from one scheme to the other. They are shared by all tests of the class, while the folder for
// downloads is not.
class Downloads : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        // The order matters: the certificate has to exist before the TLS peer is started with its
        // folder, and the variable has to be set before the first https download.
        s_certDir = std::make_unique<TempDir>();
        ASSERT_TRUE(MakeTestCertificate(s_certDir->Path()));
        // The last argument 1 replaces a value that may already be set, so the downloads accept
        // the certificate just made.
        setenv("PINGTIDE_CA_BUNDLE", s_certDir->File("cert.pem").c_str(), 1);
        s_http = std::make_unique<PeerProcess>("vendor_site.py");
        ASSERT_TRUE(s_http->Start());
        s_https = std::make_unique<PeerProcess>("vendor_site.py", std::vector<std::string>{"--tls", s_certDir->Path()});
        ASSERT_TRUE(s_https->Start());
    }
    static void TearDownTestSuite() {
        // The peers end before the folder goes, since the TLS peer was started with a path inside
        // it.
        s_http.reset();
        s_https.reset();
        s_certDir.reset();
    }
    static std::string Http(const std::string& path) { return s_http->BaseUrl() + path; }
    static std::string Https(const std::string& path) { return s_https->BaseUrl("https") + path; }
    // Compares whole lines, query included. The peers' lines are not cleared between tests here,
    // so a test that must prove a request was not made marks its address with a query of its own,
    // such as "?from=https".
    static bool Requested(PeerProcess& peer, const std::string& path) {
        Lines seen = peer.Lines();
        return std::find(seen.begin(), seen.end(), "GET " + path) != seen.end();
    }

    // Pointers let the suite's setup create these and its teardown end them, rather than leaving
    // that to the start and exit of the program.
    static std::unique_ptr<TempDir> s_certDir;
    static std::unique_ptr<PeerProcess> s_http;
    static std::unique_ptr<PeerProcess> s_https;
    // GoogleTest builds a new fixture object for each test, so each one starts with an empty
    // folder.
    TempDir m_dir;
};

std::unique_ptr<TempDir> Downloads::s_certDir;
std::unique_ptr<PeerProcess> Downloads::s_http;
std::unique_ptr<PeerProcess> Downloads::s_https;

// The empty second entry and the last line without a line break are the two that a careless
// splitter would lose.
const Lines kLinesPage = {"first", "", "third line", "last without break"};
const Lines kSecondPage = {"second page", "reached"};

TEST_F(Downloads, PageLinesDropCrAndKeepEmptyAndUnterminatedLines) {
    const PageResult page = Page(Http("/lines"));
    ASSERT_TRUE(page.lines.has_value());
    EXPECT_EQ(*page.lines, kLinesPage);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.complete);
    EXPECT_FALSE(page.secure);
}

TEST_F(Downloads, UrlWithoutSchemeIsFetchedOverHttp) {
    // The text before the first colon is a host here, not a scheme, and must not be taken for one.
    std::string bare = "127.0.0.1:" + std::to_string(s_http->Port()) + "/second";
    auto lines = Page(bare).lines;
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, kSecondPage);
}

TEST_F(Downloads, PageRedirects) {
    struct Case {
        const char* name;
        std::string url;
        // nullopt stands for a redirect that was refused. It is not the same as an empty list,
        // which is what a server that cannot be reached gives.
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
        {"scheme-relative to http from https",
         Https("/redirect-to?url=//127.0.0.1:" + std::to_string(s_http->Port()) + "/second"), std::nullopt},
    };
    for (const auto& c : cases) {
        // Comparing the optionals checks in one go whether there is a page and what its lines are.
        EXPECT_EQ(Page(c.url).lines, c.expected) << c.name;
    }
}

// libcurl speaks HTTP/2 to an https site that offers it; header names then
// come in lower case.
TEST_F(Downloads, RedirectsOverHttp2) {
    // A peer for this test alone, ended when it goes out of scope. It uses the suite's
    // certificate, which the downloads already accept.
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
        const PageResult page = Page(c.url);
        EXPECT_EQ(page.lines, c.expected) << c.name;
        // The flag is looked at only where a page is expected; a refused redirect has none to
        // describe.
        if (c.expected) {
            EXPECT_TRUE(page.secure) << c.name;
        }
    }
    const Lines seen = h2.Lines();
    // The two checks on the recorded lines prove that HTTP/2 was really spoken. Over HTTP/1.1 the
    // cases above could pass just the same and would say nothing about HTTP/2.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /second HTTP/2"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "NOT-H2"), seen.end());
    // The plain peer saw no such request, so the redirect was refused before anything was sent to
    // its target.
    EXPECT_FALSE(Requested(*s_http, "/second?from=h2"));
}

// A server that trickles or floods cannot hold a download for ever nor fill
// memory or the disk: each has a total time limit and a size cap.
TEST_F(Downloads, PagesAndFilesHaveATimeLimitAndASizeCap) {
    PeerProcess hostile("hostile_server.py");  // "/trickle" never ends, "/huge" is 3 MiB
    ASSERT_TRUE(hostile.Start());
    const std::string trickle = hostile.BaseUrl() + "/trickle", huge = hostile.BaseUrl() + "/huge";

    const TransportLimits defaults;
    // Pins the defaults: a page has 60 seconds and 1 MiB, a file 30 minutes and 512 MiB.
    EXPECT_EQ(defaults.page.timeLimitMs, 60 * 1000);
    EXPECT_EQ(defaults.page.sizeCap, 1024u * 1024);
    EXPECT_EQ(defaults.file.timeLimitMs, 30 * 60 * 1000);
    EXPECT_EQ(defaults.file.sizeCap, 512u * 1024 * 1024);

    // 3 MiB against the default 1 MiB cap of a page.
    const PageResult page = Page(huge);
    // Reaching the cap does not throw away what was read: the lines so far are returned, with
    // complete set to false. A caller has to look at that flag before relying on the page.
    ASSERT_TRUE(page.lines.has_value());
    EXPECT_FALSE(page.complete);
    EXPECT_EQ(page.error, "larger than 1024 KiB");
    size_t kept = 0;
    // Line breaks are not part of the lines, so the sum can only be lower than the number of bytes
    // read.
    for (const auto& line : *page.lines) kept += line.size();
    EXPECT_LE(kept, 1024u * 1024);

    TransportLimits limits;
    limits.page.timeLimitMs = 500;
    // The steady clock is not moved by changes of the system time, which could otherwise distort
    // the measured span.
    const auto start = std::chrono::steady_clock::now();
    const PageResult trickled = Page(trickle, nullptr, limits);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(trickled.complete);
    EXPECT_EQ(trickled.error, "timed out");
    // The trickle never ends and never stays idle: only the limit ends it.
    EXPECT_LT(took, std::chrono::seconds(20));

    const std::string file = m_dir.File("NewUpdate.exe");
    // 3 MiB exceed this cap of 1 MiB, while the time limit for files is still the default of 30
    // minutes, so it is the size that ends this download.
    limits.file.sizeCap = 1024 * 1024;
    EXPECT_FALSE(Download(huge, file, nullptr, nullptr, limits).written);
    EXPECT_FALSE(FileExists(file));
    // Now the time limit ends the download, as the trickle is stopped after half a second.
    limits.file.timeLimitMs = 500;
    EXPECT_FALSE(Download(trickle, file, nullptr, nullptr, limits).written);
    EXPECT_FALSE(FileExists(file));
}

TEST_F(Downloads, HttpsNeverRedirectsToHttp) {
    const std::string target = "/second?from=https";
    EXPECT_EQ(Page(Https("/redirect-to?url=" + Http(target))).lines, std::nullopt);
    // It is not enough that no page comes back. A request to the target would already have gone
    // out unencrypted.
    EXPECT_FALSE(Requested(*s_http, target)) << "the plain http target must not be asked";
}

TEST_F(Downloads, NotFoundPageStillGivesItsBody) {
    const PageResult page = Page(Http("/missing"));
    // An error status does not turn the body into a failure, so callers that care have to look at
    // status themselves.
    ASSERT_TRUE(page.lines.has_value());
    EXPECT_EQ(*page.lines, (Lines{"<html>", "<body>Not here</body>", "</html>"}));
    EXPECT_EQ(page.status, 404);
}

TEST_F(Downloads, PasswordPageAsksOnceAndRetriesWithTheAnswer) {
    AnsweringPrompt prompt;
    auto lines = Page(Http("/auth"), &prompt).lines;
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(*lines, (Lines{"welcome", "in"}));
    // The question and the second attempt both take place within the one call to DownloadPage.
    EXPECT_EQ(prompt.m_nAsked, 1);
    EXPECT_EQ(prompt.m_sUrl, Http("/auth"));

    // Without anyone to ask, the refusal's own body is the page.
    const PageResult refused = Page(Http("/auth"));
    ASSERT_TRUE(refused.lines.has_value());
    EXPECT_EQ(*refused.lines, (Lines{"<html>who are you</html>"}));
    EXPECT_EQ(refused.status, 401);
}

TEST_F(Downloads, HttpsPageWithTrustedCertificate) {
    const PageResult page = Page(Https("/lines"));
    ASSERT_TRUE(page.lines.has_value());
    EXPECT_EQ(*page.lines, kLinesPage);
    EXPECT_TRUE(page.secure);

    // Reaching https through a plain http redirect is not a secure page.
    const PageResult redirected = Page(Http("/redirect-to?url=" + Https("/lines")));
    // The page is delivered all the same. Its first hop was plain http, where the redirect could
    // have been altered on the way, and that decides the flag.
    EXPECT_EQ(redirected.lines, kLinesPage);
    EXPECT_FALSE(redirected.secure);
}

TEST_F(Downloads, UnreachableServerGivesNoLinesAndSaysWhy) {
    // Provides a port on which nothing listens, so that connecting fails.
    ClosedPort gone;
    ASSERT_GT(gone.Port(), 0);
    std::string url = gone.BaseUrl() + "/lines";
    const PageResult page = Page(url);
    // A failed connection gives an empty list and not nullopt; complete and error are what tell it
    // from an empty page.
    ASSERT_TRUE(page.lines.has_value());
    EXPECT_TRUE(page.lines->empty());
    EXPECT_FALSE(page.complete);
    EXPECT_FALSE(page.error.empty());
}

TEST_F(Downloads, FileArrivesWithProgressTexts) {
    struct Case {
        const char* name;
        std::string url;
        Lines labels;
    };
    // The progress advances in steps of 1024 bytes: 2500 bytes give 1024, 2048 and then the
    // remaining 452. Without a Content-Length the total is unknown and left out of the text.
    const Case cases[] = {
        {"with Content-Length",
         Http("/bytes?n=2500"),
         {"Downloading update ..", "Read 1024/2500 bytes", "Read 2048/2500 bytes", "Read 2500/2500 bytes"}},
        {"without Content-Length",
         Http("/bytes?n=2500&nolength=1"),
         {"Downloading update ..", "Read 1024 bytes", "Read 2048 bytes", "Read 2500 bytes"}},
        {"over https",
         Https("/bytes?n=2500"),
         {"Downloading update ..", "Read 1024/2500 bytes", "Read 2048/2500 bytes", "Read 2500/2500 bytes"}},
    };
    std::string expected;
    // The values run from 1 to 251 and then repeat. As 1024 is not a multiple of 251, blocks of
    // that size differ from one another, and a swapped or doubled one would show.
    for (int i = 0; i < 2500; ++i) expected += static_cast<char>((i % 251) + 1);
    for (const auto& c : cases) {
        RecordingLabel label;
        // The same name is used in each case, so from the second on the download has to replace an
        // existing file.
        std::string file = m_dir.File("NewUpdate.exe");
        const FileResult done = Download(c.url, file, &label);
        EXPECT_TRUE(done.written) << c.name;
        EXPECT_EQ(ReadFileBytes(file), expected) << c.name;
        EXPECT_EQ(label.Texts(), c.labels) << c.name;
        EXPECT_TRUE(done.message.empty());
    }
}

TEST_F(Downloads, FailedDownloadsLeaveNoFile) {
    struct Case {
        const char* name;
        std::string url;
    };
    // The late HTML case shows that looking at the first chunk is not enough, and that upper and
    // lower case count alike.
    const Case cases[] = {
        {"an HTML page instead of the installer", Http("/fake-installer")},
        {"<html> in capitals in a later chunk", Http("/late-html")},
        {"the connection breaks half-way", Http("/broken")},
        {"a redirect to a redirect", Http("/redirect-twice")},
        {"https redirected to http", Https("/redirect-to?url=" + Http("/bytes"))},
        {"no server", "http://127.0.0.1:1/bytes"},
    };
    for (const auto& c : cases) {
        std::string file = m_dir.File("NewUpdate.exe");
        // An older file lies in the way beforehand. It has to be gone after a failure, even when
        // no byte arrived, so that nobody takes it for the new download.
        WriteFileBytes(file, "an older download");
        EXPECT_FALSE(Download(c.url, file).written) << c.name;
        EXPECT_FALSE(FileExists(file)) << c.name;
    }
}

TEST_F(Downloads, RedirectedAndPasswordProtectedDownloads) {
    std::string file = m_dir.File("page.txt");
    EXPECT_TRUE(Download(Http("/redirect"), file).written);
    // A file keeps its line breaks as sent, unlike a page, which is split into lines.
    EXPECT_EQ(ReadFileBytes(file), "second page\nreached\n");

    AnsweringPrompt prompt;
    EXPECT_TRUE(Download(Http("/auth"), file, nullptr, &prompt).written);
    EXPECT_EQ(ReadFileBytes(file), "welcome\nin\n");
    // One question was enough for a file too, and the body of the refused first attempt is not in
    // the file.
    EXPECT_EQ(prompt.m_nAsked, 1);
}

TEST_F(Downloads, NotFoundWithoutHtmlIsWrittenLikeAnyFile) {
    std::string file = m_dir.File("NewUpdate.exe");
    // For a file, HTML content leads to a rejection while the status does not: this 404 comes with
    // plain text and is written.
    EXPECT_TRUE(Download(Http("/missing-plain"), file).written);
    EXPECT_EQ(ReadFileBytes(file), "no such file, sorry\n");
}

TEST_F(Downloads, FileThatCannotBeCreatedIsReported) {
    // The parent folder does not exist, and the download does not create it.
    std::string file = m_dir.File("no-such-folder/NewUpdate.exe");
    const FileResult done = Download(Http("/bytes"), file);
    EXPECT_FALSE(done.written);
    // The message names the path that failed; after a successful download it is empty.
    EXPECT_NE(done.message.find("no-such-folder/NewUpdate.exe"), std::string::npos) << done.message;
}

}  // namespace
