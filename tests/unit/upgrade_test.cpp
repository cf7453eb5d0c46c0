// The upgrade page, the version compare, the installer decision, the news
// page, the VendorSite setting and `pingtide-cli upgrade --check`.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "CliProcess.h"
#include "PeerProcess.h"
#include "TestCert.h"
#include "TestVersion.h"
#include "core/app/RunProgram.h"
#include "core/app/Settings.h"
#include "core/net/PageDownload.h"
#include "core/upgrade/Installer.h"
#include "core/upgrade/News.h"
#include "core/upgrade/UpgradePage.h"

using namespace pingtide;
using namespace pingtide::test;

namespace {

using Lines = std::vector<std::string>;

// ---- the upgrade page -------------------------------------------------------

TEST(UpgradePageParse, Markers) {
    // Each row gives the raw lines of a page and the state expected of all four fields. A field
    // whose marker is absent is expected to stay at 0 or empty.
    struct Case {
        const char* name;
        Lines lines;
        float version;
        std::string description;
        std::string link;
        std::string sha;
    };
    // A marker takes the line after it as its value, and the number is read from the front of that
    // line: "   2.5abc" gives 2.5, while "v1.60" gives 0 because a letter comes first. Description
    // lines are joined with nothing between them, so "One <b>bold</b>", " two" and "three." become
    // "One <b>bold</b> twothree."; the one blank there is the one that opens the second line. The
    // stated hash loses its surrounding blanks but keeps its capitals.
    const Case cases[] = {
        {"all markers, description over three lines with markup",
         {"<html>", "<!-- UPGRADE Version -->", "1.60 is here", "<!-- UPGRADE Description -->", "One <b>bold</b>",
          " two", "three.", "<!-- END UPGRADE Description -->", "<!-- UPGRADE Download Link -->",
          "https://dl.example/setup.exe", "<!-- UPGRADE SHA256 -->", "  ABCDEF0123  "},
         1.60f,
         "One <b>bold</b> twothree.",
         "https://dl.example/setup.exe",
         "ABCDEF0123"},
        {"version with a letter before it reads 0", {"<!-- UPGRADE Version", "v1.60"}, 0.0f, "", "", ""},
        {"leading blanks are skipped", {"<!-- UPGRADE Version", "   2.5abc"}, 2.5f, "", "", ""},
        {"description marker with its end on the same line",
         {"<!-- UPGRADE Description --> END UPGRADE Description", "not taken"},
         0.0f,
         "",
         "",
         ""},
        {"description without end runs to the last line", {"<!-- UPGRADE Description", "a", "b"}, 0.0f, "ab", "", ""},
        {"a marker on the last line takes nothing", {"<!-- UPGRADE Download Link"}, 0.0f, "", "", ""},
        {"a value line is not tested for markers",
         {"<!-- UPGRADE Download Link", "<!-- UPGRADE Version", "7.0"},
         0.0f,
         "",
         "<!-- UPGRADE Version",
         ""},
        {"repeated markers: later version and link win, descriptions add up",
         {"<!-- UPGRADE Version", "1.1", "<!-- UPGRADE Version", "1.2", "<!-- UPGRADE Description", "x",
          "END UPGRADE Description", "<!-- UPGRADE Description", "y", "END UPGRADE Description",
          "<!-- UPGRADE Download Link", "first", "<!-- UPGRADE Download Link", "second"},
         1.2f,
         "xy",
         "second",
         ""},
        {"markers are case-sensitive", {"<!-- upgrade version", "9.9"}, 0.0f, "", "", ""},
        {"an empty page", {}, 0.0f, "", "", ""},
    };
    for (const auto& c : cases) {
        // A new page for each row, so that a field left untouched by one row's lines cannot show a
        // value from the row before.
        UpgradePage page;
        ParseUpgradePage(c.lines, page);
        // Exact float equality is intended: the parsed text must round to the same float as the
        // literal, and a parser that took another rounding path would fail here.
        EXPECT_EQ(page.m_fPageVersion, c.version) << c.name;
        EXPECT_EQ(page.m_strDescription, c.description) << c.name;
        EXPECT_EQ(page.m_strDownloadLink, c.link) << c.name;
        EXPECT_EQ(page.m_strSha256, c.sha) << c.name;
    }
}

TEST(UpgradePageParse, VersionCompare) {
    struct Case {
        std::string line;
        bool newer;
    };
    // The rows are built from the program's own version text, so they stay right when the version
    // is raised.
    const std::string same = VersionText();
    // Equal is not newer, and text that yields no number, such as "v2.0" or "", must not offer an
    // upgrade. With a version like 1.60, the row that adds "000001" reads 1.60000001; floats near
    // there lie about 0.00000012 apart, so it rounds back to 1.60. For the whole-number row, 100
    // steps on gives 2.60, and std::stoi stops at the point and leaves "2".
    const Case cases[] = {
        {same, false},
        {VersionText(1), true},
        {VersionText(-1), false},
        {same + "0", false},
        {same + "000001", false},
        {std::to_string(std::stoi(VersionText(100))), true},  // the next whole number
        {"v2.0", false},
        {"", false},
        {"-3", false},
        {VersionText(9) + "e0", true},
    };
    for (const auto& c : cases) {
        // Goes through both steps, reading the number and then comparing it, because the rounding
        // to float in the first decides the outcome of the second.
        EXPECT_EQ(IsNewerVersion(ReadLeadingNumber(c.line), kProgramVersion), c.newer) << c.line;
    }
}

TEST(UpgradePageParse, Texts) {
    EXPECT_EQ(UpToDateText(kProgramVersion),
              "You have the most recent version v" + VersionText() + "\nNo upgrade is available.");
    EXPECT_EQ(FormatVersion(1.6f), "1.60");
    // The description goes into the offer as it stands, with its markup neither escaped nor
    // removed.
    EXPECT_EQ(UpgradeOfferText("Pingtide", "Better <b>now</b>"),
              "A new upgrade of Pingtide is available for download.\n\nDescription:\n\nBetter <b>now</b>"
              "\n\nWould you like to download the upgrade now?");
    // std::tm counts years from 1900 and months from 0, so July is 6 and the text must add one.
    // Day and month are written without padding: 12 3 2009, not 12 03 2009.
    std::tm when{};
    when.tm_year = 2009 - 1900;
    when.tm_mon = 6;
    when.tm_mday = 29;
    EXPECT_EQ(UpgradeDateText(when), "7 29 2009");
    when.tm_mon = 11;
    when.tm_mday = 3;
    EXPECT_EQ(UpgradeDateText(when), "12 3 2009");
}

// ---- hashes and the installer decision ---------------------------------------

TEST(Installer, Sha256OfAFile) {
    TempDir dir;
    WriteFileBytes(dir.File("abc"), "abc");
    WriteFileBytes(dir.File("empty"), "");
    // This is the well-known SHA-256 test value for "abc", so the result is checked against the
    // standard and not against the code's own output.
    EXPECT_EQ(FileSha256Hex(dir.File("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(FileSha256Hex(dir.File("empty")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // An empty file has a digest, but a file that cannot be read has none. The two must stay
    // apart, or a failed read could pass for an empty file.
    EXPECT_EQ(FileSha256Hex(dir.File("missing")), std::nullopt);
}

TEST(Installer, Decision) {
    const std::string sha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::string upper = sha;
    // Only the letters a to f change, so this is the same hash in another spelling and must still
    // match.
    for (char& ch : upper) ch = static_cast<char>(toupper(ch));
    struct Case {
        const char* name;
        bool downloaded, secure;
        std::string stated;
        InstallAction action;
        std::string reason;  // why it is refused, in the user's words
    };
    // The first row meets every condition, and each later row changes one input of it, so the
    // expected result can be traced to that one change. The prefix row states the first 32 of 64
    // characters, all of them correct: a comparison limited to the length of the stated text would
    // wrongly accept it.
    const Case cases[] = {
        {"https page, matching hash", true, true, sha, InstallAction::RunInstaller, ""},
        {"hash stated in capitals", true, true, upper, InstallAction::RunInstaller, ""},
        {"plain http page", true, false, sha, InstallAction::OpenDownloadLink,
         "the upgrade page did not come over https"},
        {"wrong hash", true, true, std::string(64, '0'), InstallAction::OpenDownloadLink,
         "its SHA-256 does not match the upgrade page"},
        {"no hash stated", true, true, "", InstallAction::OpenDownloadLink, "the upgrade page names no SHA-256"},
        {"a prefix of the hash", true, true, sha.substr(0, 32), InstallAction::OpenDownloadLink,
         "the upgrade page names no valid SHA-256"},
        {"nothing downloaded", false, true, sha, InstallAction::OpenDownloadLink, "the download did not complete"},
    };
    for (const auto& c : cases) {
        // Both functions get the same four inputs and must agree: the reason is empty exactly in
        // the rows where the installer may run. The last argument is the hash of the file itself,
        // which stays a matching one even in the row where nothing was downloaded, so that row is
        // refused for the download alone.
        EXPECT_EQ(DecideInstall(c.downloaded, c.secure, c.stated, sha), c.action) << c.name;
        EXPECT_EQ(InstallRefusalReason(c.downloaded, c.secure, c.stated, sha), c.reason) << c.name;
    }
    // The flag says whether a download page will be opened. When it is false the message must
    // leave that sentence out, as it would promise something that does not happen.
    EXPECT_EQ(InstallRefusalMessage("the upgrade page names no SHA-256", true),
              "The downloaded installer could not be verified (the upgrade page names no SHA-256). Pingtide will "
              "open the download page in your browser instead.");
    EXPECT_EQ(InstallRefusalMessage("the download did not complete", false),
              "The downloaded installer could not be verified (the download did not complete).");
}

TEST(Installer, WebLinks) {
    struct Case {
        std::string url;
        bool web;
    };
    const Case cases[] = {
        {"http://www.example.com/a", true}, {"HTTPS://example.com", true},    {"https://", false},
        {"javascript:alert(1)", false},     {"file:///etc/passwd", false},    {"", false},
        {"/pingtide.html", false},          {"https://a.example/x y", false}, {"ftp://a.example", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsWebLink(c.url), c.web) << c.url;
}

TEST(Installer, RunProgramPassesArgumentsUnchanged) {
    TempDir dir;
    std::string script = dir.File("show.sh");
    // The script writes each argument followed by a bar, which makes the borders between arguments
    // visible, and ends with 3 so that the exit code can be told from a plain success.
    WriteFileBytes(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n");
    chmod(script.c_str(), 0700);
    // The arguments are ones a shell would alter: it would split "a b", treat "; touch x" as a
    // second command and drop the empty one. Passed on unchanged they print as "a b|; touch x||",
    // where the final bar belongs to the empty argument.
    EXPECT_EQ(RunProgramAndWait({script, "a b", "; touch x", ""}), 3);
    EXPECT_EQ(ReadFileBytes(dir.File("args")), "a b|; touch x||");
    EXPECT_FALSE(FileExists(dir.File("x")));
    // A program that cannot be started gives -1, which no exit code from 0 to 255 can be mistaken
    // for.
    EXPECT_EQ(RunProgramAndWait({dir.File("missing")}), -1);
}

// A local vendor site serving a test's own installer script, which leaves a
// mark beside itself when it runs.
class Install : public ::testing::Test {
protected:
    void SetUp() override {
        // Proxy settings inherited from the surrounding environment could send requests for the
        // local site elsewhere.
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        // A fatal failure here keeps the test body from running, where the https cases would fail
        // for a less obvious reason.
        ASSERT_TRUE(MakeTestCertificate(m_cert.Path()));
        setenv("PINGTIDE_CA_BUNDLE", m_cert.File("cert.pem").c_str(), 1);
        // The script records how many arguments it got and the first of them. It is not made
        // executable here, because it reaches the program directory only by download.
        WriteFileBytes(m_files.File("installer.sh"),
                       "#!/bin/sh\necho \"installed:$#:$1\" > \"$(dirname \"$0\")/installer-ran\"\n");
        // The uninstaller stands in the program directory from the start, as in an installed copy,
        // and records its arguments beside itself.
        WriteFileBytes(m_home.File(kUninstallerFile),
                       "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/uninstaller-ran\"\n");
        chmod(m_home.File(kUninstallerFile).c_str(), 0700);
    }
    std::unique_ptr<PeerProcess> Site(bool tls) {
        std::vector<std::string> args = {"--installer", m_files.File("installer.sh")};
        if (tls) args.insert(args.end(), {"--tls", m_cert.Path()});
        auto peer = std::make_unique<PeerProcess>("vendor_site.py", args);
        // A fatal assertion cannot be used in a function that returns a value, so a failed start
        // is recorded and the test goes on. The caller must hold the returned pointer for as long
        // as it needs the site.
        EXPECT_TRUE(peer->Start());
        return peer;
    }
    // Reads the page as the upgrade check does and installs from it.
    InstallOutcome CheckAndInstall(const std::string& pageUrl, UpgradePage& page) {
        const PageResult fetched = DownloadPage(PageRequest(pageUrl));
        EXPECT_TRUE(fetched.lines.has_value());
        // A failed fetch is parsed as an empty page, so the helper still returns an outcome after
        // the failure has been recorded.
        ParseUpgradePage(fetched.lines.value_or(Lines{}), page);
        InstallContext ctx;
        ctx.programDir = m_home.Path();
        // Records the address where the program would open a browser, so tests can check both what
        // was opened and that nothing was.
        ctx.openUrl = [this](const std::string& url) { m_opened.push_back(url); };
        // Whether the page came over https is known from the fetch, not from the page's text, so
        // it is passed on separately from the parsed fields.
        return InstallUpgrade(page, fetched.secure, ctx);
    }
    // The certificate, the installer the site serves and the program directory are kept apart, so
    // a file found in m_home was put there by SetUp or by the install itself.
    TempDir m_cert, m_files, m_home;
    Lines m_opened;
};

TEST_F(Install, MatchingHashOverHttpsRunsUninstallerThenInstaller) {
    auto site = Site(true);
    UpgradePage page;
    EXPECT_EQ(CheckAndInstall(site->BaseUrl("https") + "/site/newer/pingtide_upgrade.html", page),
              InstallOutcome::Installed);
    EXPECT_EQ(page.m_strDownloadLink, site->BaseUrl("https") + "/installer");
    EXPECT_EQ(ReadFileBytes(m_home.File("uninstaller-ran")), "/SILENT\n");
    // "installed:1:" means one argument that is the empty string, not no argument at all. The mark
    // lying in m_home also shows that the installer was run from the program directory.
    EXPECT_EQ(ReadFileBytes(m_home.File("installer-ran")), "installed:1:\n");
    // The downloaded installer is removed once it has run.
    EXPECT_FALSE(FileExists(m_home.File(kInstallerFile)));
    EXPECT_TRUE(m_opened.empty());
}

TEST_F(Install, NothingRunsWithoutAVerifiedInstaller) {
    struct Case {
        const char* name;
        bool tls;
        const char* variant;
    };
    // Each row breaks one of the two conditions and keeps the other, which shows that neither a
    // secure page nor a matching hash is enough alone.
    const Case cases[] = {
        {"wrong hash over https", true, "badsha"},
        {"right hash over plain http", false, "newer"},
    };
    for (const auto& c : cases) {
        auto site = Site(c.tls);
        UpgradePage page;
        // The record belongs to the fixture and lasts over all rows, so without this the second
        // row would also see the first row's address.
        m_opened.clear();
        std::string base = site->BaseUrl(c.tls ? "https" : "http");
        EXPECT_EQ(CheckAndInstall(base + "/site/" + c.variant + "/pingtide_upgrade.html", page),
                  InstallOutcome::OpenedDownloadLink)
            << c.name;
        // Comparing the whole list checks that the link was opened once and that nothing else was.
        EXPECT_EQ(m_opened, Lines{base + "/installer"}) << c.name;
        EXPECT_FALSE(FileExists(m_home.File("installer-ran"))) << c.name;
        EXPECT_FALSE(FileExists(m_home.File("uninstaller-ran"))) << c.name;
        // The refused download must not stay behind in the program directory.
        EXPECT_FALSE(FileExists(m_home.File(kInstallerFile))) << c.name;
    }
}

// A verified installer that this system cannot start removes nothing: the
// user keeps the installed version, is told why, and gets the download page.
TEST_F(Install, AnInstallerThatCannotStartRemovesNothing) {
    // Takes the start of the test's own executable, which is certain to be a program for this
    // machine. 64 bytes are enough for the ELF header.
    std::string otherMachine = ReadFileBytes("/proc/self/exe").substr(0, 64);
    // The literal is split after \x7F because E is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    ASSERT_EQ(otherMachine.substr(0, 4),
              "\x7F"
              "ELF");
    // XOR with a non-zero value changes the byte whatever it was, so the header names a different
    // machine on any computer that runs the test.
    otherMachine[18] = static_cast<char>(otherMachine[18] ^ 0x5A);  // e_machine
    struct Case {
        const char* name;
        std::string installer;
        const char* reason;
    };
    // The length 8 is given because the header holds zero bytes; without it the string would end
    // after the first three characters. In the script row the reason names the interpreter's path
    // without its argument -x.
    const Case cases[] = {
        {"a Windows program", std::string("MZ\x90\0\3\0\0\0", 8) + "This program cannot be run in DOS mode",
         "it is not a program for this system"},
        {"a script without its interpreter", "#!/no/such/interpreter -x\necho installed\n",
         "its interpreter /no/such/interpreter is missing"},
        {"a program for another machine", otherMachine, "it is a program for another kind of computer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the site starts, so that the site serves this row's installer.
        WriteFileBytes(m_files.File("installer.sh"), c.installer);
        auto site = Site(true);
        std::vector<std::string> told;
        UpgradePage page;
        const PageResult fetched =
            DownloadPage(PageRequest(site->BaseUrl("https") + "/site/newer/pingtide_upgrade.html"));
        ParseUpgradePage(fetched.lines.value_or(Lines{}), page);
        // The call below passes true for a secure page, which would be a false statement if the
        // fetch had not been secure.
        ASSERT_TRUE(fetched.secure);
        InstallContext ctx;
        ctx.programDir = m_home.Path();
        ctx.openUrl = [this](const std::string& url) { m_opened.push_back(url); };
        // Collects the messages meant for the user, which CheckAndInstall does not do; that is why
        // the steps are written out here.
        ctx.showMessage = [&told](const std::string& text) { told.push_back(text); };
        m_opened.clear();
        EXPECT_EQ(InstallUpgrade(page, true, ctx), InstallOutcome::OpenedDownloadLink);
        // The text says "cannot be started" and not "could not be verified": the file passed the
        // hash check and was stopped by the later one. Comparing the whole list also checks that
        // the user is told once.
        EXPECT_EQ(told, Lines{"The downloaded installer cannot be started (" + std::string(c.reason) +
                              "). Nothing was removed: the installed version stays. Pingtide will open the "
                              "download page in your browser instead."});
        EXPECT_EQ(m_opened, Lines{site->BaseUrl("https") + "/installer"});
        // The start check has to come before the uninstaller runs. In the other order the user
        // would be left with neither the old version nor the new one.
        EXPECT_FALSE(FileExists(m_home.File("uninstaller-ran")));
        EXPECT_TRUE(FileExists(m_home.File(kUninstallerFile)));
        EXPECT_FALSE(FileExists(m_home.File(kInstallerFile)));
    }
}

TEST_F(Install, FailedDownloadOpensOnlyWebLinks) {
    InstallContext ctx;
    ctx.programDir = m_home.Path();
    ctx.openUrl = [this](const std::string& url) { m_opened.push_back(url); };
    UpgradePage page;
    page.m_strDownloadLink = "";
    EXPECT_EQ(InstallUpgrade(page, true, ctx), InstallOutcome::NothingDone);
    page.m_strDownloadLink = "file:///etc/passwd";
    EXPECT_EQ(InstallUpgrade(page, true, ctx), InstallOutcome::NothingDone);
    // Nothing is expected to listen on port 1, so the connection fails at once without any outside
    // network. The address is still a proper web link and may be opened.
    page.m_strDownloadLink = "http://127.0.0.1:1/setup.exe";
    EXPECT_EQ(InstallUpgrade(page, true, ctx), InstallOutcome::OpenedDownloadLink);
    // One entry after three calls shows that the empty link and the file link opened nothing.
    EXPECT_EQ(m_opened, Lines{"http://127.0.0.1:1/setup.exe"});
    EXPECT_FALSE(FileExists(m_home.File("uninstaller-ran")));
}

// The plain vendor site the news and check tests share, its record emptied.
PeerProcess& VendorSitePeer() {
    PeerProcess& site = pingtide::test::SharedPeer("vendor_site.py");
    // The process is shared between tests, so its record must be emptied for a test to see only
    // its own requests.
    site.ForgetLines();
    return site;
}

// ---- the news page ------------------------------------------------------------

TEST(NewsPage, Parse) {
    const std::string site = "https://vendor.example";
    const std::string text99(99, 't');
    struct Case {
        const char* name;
        std::string page;
        std::optional<FeedLink> link;
    };
    // The marker must be on the first line; the next line is the text and the one after it the
    // target. A line is cut at 99 characters and the rest counts as the next line: 99 letters
    // followed by a 21-character address give both text and target. At exactly 99 the line break
    // must not count as an empty target. An empty target falls back to the vendor's page, while
    // one that is no web link leaves the address unset, so the text has no link.
    const Case cases[] = {
        {"marker in a comment, text and target",
         "<!-- FEEDCOURIER TAGLINE -->\nNew text\nhttps://other.example/x\nignored\n",
         FeedLink{"New text", "https://other.example/x"}},
        {"CR LF line ends", "FEEDCOURIER TAGLINE\r\nNew text\r\nhttp://o.example/\r\n",
         FeedLink{"New text", "http://o.example/"}},
        {"empty target gives the vendor's page", "FEEDCOURIER TAGLINE\nNew text\n\n",
         FeedLink{"New text", site + "/pingtide.html"}},
        {"a target that is no web link is not taken", "FEEDCOURIER TAGLINE\nClick\njavascript:alert(1)\n",
         FeedLink{"Click", std::nullopt}},
        {"a file target is not taken", "FEEDCOURIER TAGLINE\nClick\nfile:///etc/passwd\n",
         FeedLink{"Click", std::nullopt}},
        {"marker on line 2", "hello\nFEEDCOURIER TAGLINE\ntext\n", std::nullopt},
        {"marker in lower case", "feedcourier tagline\ntext\nhttps://o.example/\n", std::nullopt},
        {"a 120-character line is cut at 99, its rest is the target",
         "FEEDCOURIER TAGLINE\n" + text99 + "https://x.example/abc\n", FeedLink{text99, "https://x.example/abc"}},
        {"a line of exactly 99 characters is whole", "FEEDCOURIER TAGLINE\n" + text99 + "\nhttps://o.example/\n",
         FeedLink{text99, "https://o.example/"}},
        {"page ends with a break after the marker", "FEEDCOURIER TAGLINE\n", FeedLink{"", site + "/pingtide.html"}},
        {"the marker line alone keeps itself as the text", "<!-- FEEDCOURIER TAGLINE -->",
         FeedLink{"<!-- FEEDCOURIER TAGLINE -->", site + "/pingtide.html"}},
        {"empty page", "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto link = ParseNewsPage(c.page, site);
        // Fatal, because the lines below read c.link and may do so only when both sides hold a
        // value.
        ASSERT_EQ(link.has_value(), c.link.has_value()) << c.name;
        if (link) {
            EXPECT_EQ(link->text, c.link->text) << c.name;
            EXPECT_EQ(link->url, c.link->url) << c.name;
        }
    }
}

TEST(NewsPage, FetchFromTheVendorSite) {
    for (const char* v : {"http_proxy", "HTTP_PROXY", "ALL_PROXY", "all_proxy"}) unsetenv(v);
    TempDir cache;
    // Points the cache directory at a temporary one, away from that of the user running the tests.
    setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);
    PeerProcess& site = VendorSitePeer();
    ASSERT_GT(site.Port(), 0);
    auto link = NewsFetch(site.BaseUrl() + "/news/comment");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->text, "Read the news");
    EXPECT_EQ(link->url, "https://news.example/today");
    auto fallback = NewsFetch(site.BaseUrl() + "/news/notarget");
    ASSERT_TRUE(fallback.has_value());
    // The fallback address is built on the base passed to NewsFetch, here including
    // /news/notarget, and not on the host alone.
    EXPECT_EQ(fallback->url, site.BaseUrl() + "/news/notarget/pingtide.html");
    // A page without the marker and a page that does not exist give the same empty result, so the
    // caller has one case to handle.
    EXPECT_EQ(NewsFetch(site.BaseUrl() + "/news/lower"), std::nullopt);
    EXPECT_EQ(NewsFetch(site.BaseUrl() + "/news/absent"), std::nullopt);
    Lines seen = site.Lines();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /news/comment/pingtide_message.html"), seen.end());
}

// ---- the VendorSite setting ---------------------------------------------------

TEST(VendorSiteSetting, VendorSiteFromQSettingsIni) {
    struct Case {
        const char* name;
        std::string ini;
        std::string site;
    };
    // All trailing slashes are removed, since page names are added with a slash of their own.
    // Within quotes a semicolon belongs to the value and \" stands for a plain quote. A key above
    // the first group counts as General, but the same key in another group is ignored. An empty
    // value counts as not set and gives the default.
    const Case cases[] = {
        {"plain", "[General]\nVendorSite=http://127.0.0.1:8080\n", "http://127.0.0.1:8080"},
        {"trailing slashes removed", "[General]\nVendorSite=https://v.example/base//\n", "https://v.example/base"},
        {"quoted with escapes", "[General]\nVendorSite=\"https://v.example/a;b\\\"c\"\n", "https://v.example/a;b\"c"},
        {"CR LF lines and blanks", "[General]\r\nVendorSite = https://v.example \r\n", "https://v.example"},
        {"other group does not count", "[Other]\nVendorSite=https://no.example\n", kDefaultVendorSite},
        {"key before any group is General", "VendorSite=https://top.example\n[X]\na=b\n", "https://top.example"},
        {"empty value", "[General]\nVendorSite=\n", kDefaultVendorSite},
        {"other keys only", "[General]\nm_bFirstTimeNotice=1\nUpgradeDate=7 29 2009\n", kDefaultVendorSite},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Each row overwrites the same file, so VendorSite has to read it anew on each call; a
        // value remembered by path would fail from the second row on.
        WriteFileBytes(dir.File("Pingtide.conf"), c.ini);
        EXPECT_EQ(VendorSite(dir.File("Pingtide.conf")), c.site) << c.name;
    }
    EXPECT_EQ(VendorSite(dir.File("missing.conf")), kDefaultVendorSite);
}

TEST(VendorSiteSetting, FileFollowsXdgConfigHome) {
    TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    EXPECT_EQ(SettingsFilePath(), dir.Path() + "/Pingtide/Pingtide.conf");
    std::filesystem::create_directories(dir.File("Pingtide"));
    WriteFileBytes(dir.File("Pingtide/Pingtide.conf"), "[General]\nVendorSite=http://here.example/\n");
    // Without an argument the setting comes from the path checked above, and the trailing slash is
    // removed in the same way.
    EXPECT_EQ(VendorSite(), "http://here.example");
    // Tests share one process environment, and a later test would otherwise look for its settings
    // in this test's temporary directory.
    unsetenv("XDG_CONFIG_HOME");
}

// ---- pingtide-cli upgrade --check ----------------------------------------------

class UpgradeCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* v : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            unsetenv(v);
        // Run writes its settings file into this directory, and writing a file does not create the
        // directories above it.
        std::filesystem::create_directories(m_config.File("Pingtide"));
    }
    CliRun Run(const std::string& vendorSite, const std::vector<std::string>& args) {
        // Each call replaces the settings, so one test can point successive runs at different
        // sites.
        WriteFileBytes(m_config.File("Pingtide/Pingtide.conf"), "[General]\nVendorSite=" + vendorSite + "\n");
        // The directories are given to the child process alone, which leaves the test's own
        // environment as it was.
        return RunCliProcess(
            args,
            {{"XDG_CONFIG_HOME", m_config.Path()}, {"XDG_CACHE_HOME", m_out.Path()}, {"PINGTIDE_HOME", m_home.Path()}});
    }
    TempDir m_config, m_home, m_out;
};

TEST_F(UpgradeCli, ChecksTheLocalVendorSite) {
    PeerProcess& site = VendorSitePeer();
    ASSERT_GT(site.Port(), 0);

    // The trailing slash is deliberate: the request recorded below must still have a single slash
    // before the page name.
    CliRun newer = Run(site.BaseUrl() + "/site/newer/", {"upgrade", "--check"});
    EXPECT_EQ(newer.code, 0) << newer.err;
    EXPECT_NE(newer.out.find("version " + VersionText(9)), std::string::npos) << newer.out;
    // The command prints the description with its markup as the page has it.
    EXPECT_NE(newer.out.find("Faster pings.<br>Fewer clicks."), std::string::npos) << newer.out;
    EXPECT_NE(newer.out.find(site.BaseUrl() + "/installer"), std::string::npos) << newer.out;

    CliRun same = Run(site.BaseUrl() + "/site/same", {"upgrade", "--check"});
    EXPECT_EQ(same.code, 0) << same.err;
    // The whole output is compared, so an extra line or a missing final line break fails here.
    EXPECT_EQ(same.out, "You have the most recent version v" + VersionText() + "\nNo upgrade is available.\n");

    // Read after both runs, so the check that nothing was downloaded covers the run that found a
    // newer version as well.
    Lines seen = site.Lines();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "GET /site/newer/pingtide_upgrade.html"), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), "GET /installer"), seen.end()) << "a check never downloads";
    EXPECT_FALSE(FileExists(m_home.File(kInstallerFile)));
}

TEST_F(UpgradeCli, ClearErrorsAndHelp) {
    PeerProcess& site = VendorSitePeer();
    ASSERT_GT(site.Port(), 0);
    CliRun missing = Run(site.BaseUrl() + "/nowhere", {"upgrade", "--check"});
    EXPECT_EQ(missing.code, 1);
    // The message names the full address, with the page name added to the setting, so a user can
    // see which part of the setting is wrong.
    EXPECT_NE(missing.err.find("cannot fetch the upgrade page " + site.BaseUrl() + "/nowhere/pingtide_upgrade.html"),
              std::string::npos)
        << missing.err;
    EXPECT_NE(missing.err.find("404"), std::string::npos) << missing.err;

    // Here the page arrives but yields no version. That must end as an error, because reading it
    // as 0 would tell the user that the program is up to date.
    CliRun noVersion = Run(site.BaseUrl() + "/site/nomarker", {"upgrade", "--check"});
    EXPECT_EQ(noVersion.code, 1);
    EXPECT_NE(noVersion.err.find("the page names no version"), std::string::npos) << noVersion.err;

    // No server answers, so there is no status code to look for and only the general message is
    // checked.
    CliRun down = Run("http://127.0.0.1:1", {"upgrade", "--check"});
    EXPECT_EQ(down.code, 1);
    EXPECT_NE(down.err.find("cannot fetch the upgrade page"), std::string::npos) << down.err;

    // A missing --check is an error in the call and gives 2, so scripts can tell it from a check
    // that failed with 1.
    EXPECT_EQ(Run(site.BaseUrl(), {"upgrade"}).code, 2);
    CliRun help = Run(site.BaseUrl(), {"upgrade", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("upgrade --check"), std::string::npos);
}

}  // namespace
