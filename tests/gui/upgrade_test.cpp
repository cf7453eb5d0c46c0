// The Check for Upgrade dialog, the Checking window and the password dialog,
// against the stand-in vendor site on loopback (http and https).
#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/stat.h>

#include "LayerHooks.h"
#include "PeerProcess.h"
#include "TestCert.h"
#include "TestVersion.h"
#include "core/Version.h"
#include "core/net/PageDownload.h"
#include "gui/platform/Settings.h"
#include "gui/upgrade/CCheckingDlg.h"
#include "gui/upgrade/CCredentialDlg.h"
#include "gui/upgrade/CUpgradeDlg.h"
#include "WhenShown.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::PeerProcess;
using pingtide::test::ShellRecorder;
using pingtide::test::TempDir;
using pingtide::test::WhenShown;

namespace {

// Takes the version from the test helper, so the expected text follows the version being tested.
// The tests compare it with the whole box text.
QString UpToDate() {
    return QString::fromStdString("You have the most recent version v" + pingtide::test::VersionText() +
                                  "\nNo upgrade is available.");
}

}  // namespace

namespace {

// Ending the program is left out, and counted.
class TestUpgradeDlg : public CUpgradeDlg {
public:
    using CUpgradeDlg::CUpgradeDlg;
    // Reads 1 after an accepted offer, whether the installer ran or the link was opened, and 0
    // when no upgrade was taken.
    int ended = 0;
    InstallOutcome LastInstall() const { return m_lastInstall; }

protected:
    // Returns like any other call, so the click that led here comes back to the test, which can
    // then read LastInstall() and the recorded boxes.
    void EndProgram() override { ++ended; }
};

// Adds the interpreter line and makes the file executable, so it can be started by its path
// whatever its extension, as with unins000.exe in init().
void WriteScript(const std::string& path, const std::string& body) {
    test::WriteFileBytes(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
}

bool Saw(PeerProcess& peer, const std::string& line) {
    const auto lines = peer.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Callers count before and after a step and compare the difference, because the peers are started
// once in initTestCase() and shared by the tests.
long CountOf(PeerProcess& peer, const std::string& line) {
    const auto lines = peer.Lines();
    return std::count(lines.begin(), lines.end(), line);
}

// Another download in flight (the news fetch, say): holds the program's
// download lock on a thread of its own until released, 10 s at most.
class OtherDownload {
public:
    // Returns only once the thread holds DownloadMutex, so a download begun after this call has to
    // wait. Call it once per object: assigning to a std::thread that has not been joined ends the
    // process.
    void Start() {
        m_thread = std::thread([this] {
            std::lock_guard<std::mutex> download(DownloadMutex);
            std::unique_lock<std::mutex> hold(m_lock);
            m_bHeld = true;
            m_changed.notify_all();
            // Waiting gives up m_lock, so Release() can set the flag, but DownloadMutex stays held
            // until the thread's function ends. The time limit lets a test whose watch never
            // releases it go on and fail instead of hanging.
            m_changed.wait_for(hold, std::chrono::seconds(10), [this] { return m_bRelease; });
        });
        std::unique_lock<std::mutex> hold(m_lock);
        // The predicate covers the case where the thread set m_bHeld before this wait began; the
        // wait then returns at once and no notification is missed.
        m_changed.wait(hold, [this] { return m_bHeld; });
    }
    // May be called more than once: BusyWatch calls it and the destructor calls it again. The flag
    // is set under m_lock, so the waiting thread cannot miss it between testing the predicate and
    // going to sleep.
    void Release() {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_bRelease = true;
        }
        m_changed.notify_all();
    }
    // Release comes before join, which would otherwise last until the time limit. Without Start()
    // there is no thread to join; one left unjoined would end the process when m_thread is
    // destroyed.
    ~OtherDownload() {
        Release();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bHeld = false;
    bool m_bRelease = false;
    std::thread m_thread;
};

// While a download of the dialog waits: every 10 ms, looks whether the
// dialog's busy window (a CCheckingDlg titled title) is up; after a few
// such looks it presses Check and Close (both must do nothing) and lets the
// other download end.
struct BusyWatch {
    // Counts only looks that found the window visible. Looks one to four return early and the
    // fifth goes on, so the window has been seen over at least four timer intervals.
    int looksWhileBusy = 0;
    bool released = false;
    QTimer timer;

    // The timer's lambda keeps this, dlg and a reference to other, so all three must outlive the
    // timer. The tests declare the watch after the other two, which destroys it first.
    BusyWatch(CUpgradeDlg* dlg, OtherDownload& other, const QString& title) {
        QObject::connect(&timer, &QTimer::timeout, [this, dlg, &other, title] {
            if (released) return;
            // Searched anew on each tick, since the busy window may not exist yet when the watch
            // starts.
            const auto windows = dlg->findChildren<CCheckingDlg*>();
            const bool busy = std::any_of(windows.begin(), windows.end(), [&title](CCheckingDlg* w) {
                return w->isVisible() && w->windowTitle() == title;
            });
            if (!busy || ++looksWhileBusy < 5) return;
            // Both buttons are pressed before the release, while the download is still waiting.
            // Released first, the work could finish and the clicks would no longer test the busy
            // state.
            dlg->Item<QAbstractButton>(IDOK)->click();
            dlg->Item<QAbstractButton>(IDCANCEL)->click();
            released = true;
            other.Release();
        });
        timer.start(10);
    }
};

}  // namespace

// Qt Test runs the private slots in the order declared: initTestCase() once at the start, init()
// before each test function and again before each data row. A slot ending in _data supplies the
// rows for the test of the same name.
class UpgradeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void templates();
    void offerAcceptedInstallsWhenHashMatches();
    void offerAcceptedWithoutTrustOpensLink_data();
    void offerAcceptedWithoutTrustOpensLink();
    void checkWithoutOffer_data();
    void checkWithoutOffer();
    void upgradeDateIsWrittenOnlyAfterACheck();
    void checkWaitsWithTheWindowsResponsive();
    void installDownloadWaitsWithTheWindowsResponsive();
    void passwordDialogAnswersTheSite();
    void passwordDialogCancelled();

private:
    // programDir: m_programDir when empty.
    std::unique_ptr<TestUpgradeDlg> OpenDialog(const std::string& vendorSite, const std::string& programDir = {});

    // Declared first and so destroyed last: the peer objects, which were given the installer and
    // certificate in this folder, go before it does.
    TempDir m_home;
    std::string m_programDir;
    std::string m_installerMark;
    std::string m_uninstallerMark;
    std::unique_ptr<PeerProcess> m_http;
    std::unique_ptr<PeerProcess> m_https;
};

// The environment is set before any dialog is made, so settings and cache land in the temporary
// home. If a QVERIFY fails here, Qt Test does not run the test functions.
void UpgradeTest::initTestCase() {
    const std::string home = m_home.Path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    m_programDir = home + "/program";
    QVERIFY(QDir().mkpath(QString::fromStdString(m_programDir)));
    setenv("PINGTIDE_HOME", m_programDir.c_str(), 1);

    // The certificate files go into home, which the https peer gets through --tls. Naming cert.pem
    // as the CA bundle lets the program's downloads accept that peer.
    QVERIFY(test::MakeTestCertificate(home));
    setenv("PINGTIDE_CA_BUNDLE", (home + "/cert.pem").c_str(), 1);

    // The installer the site serves is ours: it leaves a mark with what it was given.
    m_installerMark = home + "/installer-ran";
    m_uninstallerMark = home + "/uninstaller-ran";
    const std::string installer = home + "/installer.sh";
    // Writes the argument count, a bar and the first argument. A single empty argument gives "1|"
    // and no argument at all gives "0|", so the two cases can be told apart.
    WriteScript(installer, "printf '%s|%s' \"$#\" \"$1\" > '" + m_installerMark + "'\n");

    // Both peers serve the same installer, so a test can change the scheme alone and keep
    // everything else equal.
    m_http = std::make_unique<PeerProcess>("vendor_site.py", std::vector<std::string>{"--installer", installer});
    QVERIFY(m_http->Start());
    m_https = std::make_unique<PeerProcess>("vendor_site.py",
                                            std::vector<std::string>{"--installer", installer, "--tls", home});
    QVERIFY(m_https->Start());
}

// With the marks removed, a mark found later proves that the script ran in this very test or row.
// A mark that does not exist is no error here. The uninstaller is written anew, whatever an
// earlier install left in the program directory.
void UpgradeTest::init() {
    std::remove(m_installerMark.c_str());
    std::remove(m_uninstallerMark.c_str());
    WriteScript(m_programDir + "/unins000.exe", "printf '%s' \"$*\" > '" + m_uninstallerMark + "'\n");
}

// The setting is written first because the page address is built from VendorSite(). The dialog is
// shown without a modal loop, so the caller installs its hooks next and then clicks the buttons
// itself.
std::unique_ptr<TestUpgradeDlg> UpgradeTest::OpenDialog(const std::string& vendorSite, const std::string& programDir) {
    WriteSetting(QStringLiteral("VendorSite"), QString::fromStdString(vendorSite));
    auto dlg = std::make_unique<TestUpgradeDlg>(programDir.empty() ? m_programDir : programDir);
    dlg->SetProgramInfo("Pingtide", kProgramVersion, VendorSite().toStdString() + "/pingtide_upgrade.html");
    dlg->Create();
    dlg->show();
    return dlg;
}

// The dialogs are only constructed, without Create() or show(), so titles, texts and controls must
// be there from construction on.
void UpgradeTest::templates() {
    CUpgradeDlg upgrade(m_programDir);
    QCOMPARE(upgrade.windowTitle(), QStringLiteral("Check for Upgrade"));
    QCOMPARE(upgrade.GetDlgItemText(IDOK), QStringLiteral("&OK"));
    QCOMPARE(upgrade.GetDlgItemText(IDCANCEL), QStringLiteral("&Close"));
    bool asks = false;
    for (QLabel* label : upgrade.findChildren<QLabel*>())
        asks = asks || label->text() == QStringLiteral("Would you like to check for an upgrade of this software?");
    QVERIFY(asks);

    CCheckingDlg checking;
    QCOMPARE(checking.windowTitle(), QStringLiteral("Checking for any upgrades .."));
    QCOMPARE(checking.GetDlgItemText(1051), QStringLiteral("Checking for new upgrades of the software .."));
    QVERIFY(checking.Item<QLabel>(1051));

    CCredentialDlg password;
    QVERIFY(password.Item<QLineEdit>(CCredentialDlg::IDC_USER));
    QCOMPARE(password.Item<QLineEdit>(CCredentialDlg::IDC_PASSWORD)->echoMode(), QLineEdit::Password);
}

// Takes the one path that installs: an https page, a matching hash and an offer answered with Yes.
// The click returns when check, offer, download and install are over, so the results can be read
// straight after it.
void UpgradeTest::offerAcceptedInstallsWhenHashMatches() {
    const std::string base = m_https->BaseUrl("https");
    auto dlg = OpenDialog(base + "/site/newer");
    // Holds a single answer, for the offer. Any further box would get IDOK and make the count
    // below fail.
    MessageBoxRecorder boxes({IDYES});
    ShellRecorder shell;

    dlg->Item<QAbstractButton>(IDOK)->click();

    QCOMPARE(boxes.boxes.size(), size_t{1});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("A new upgrade is available."));
    QCOMPARE(boxes.boxes[0].text,
             QStringLiteral("A new upgrade of Pingtide is available for download.\n\nDescription:\n\n"
                            "Faster pings.<br>Fewer clicks.\n\nWould you like to download the upgrade now?"));
    QCOMPARE(boxes.boxes[0].buttons, MsgButtons::YesNo);

    QVERIFY(Saw(*m_https, "GET /site/newer/pingtide_upgrade.html"));
    QVERIFY(Saw(*m_https, "GET /installer"));
    QVERIFY(dlg->LastInstall() == InstallOutcome::Installed);
    // The mark holds all arguments joined by spaces, so this also shows that /SILENT was the only
    // one.
    QCOMPARE(QString::fromStdString(test::ReadFileBytes(m_uninstallerMark)), QStringLiteral("/SILENT"));
    // One argument, and it is empty.
    QCOMPARE(QString::fromStdString(test::ReadFileBytes(m_installerMark)), QStringLiteral("1|"));
    QVERIFY(!test::FileExists(m_programDir + "/NewUpdate.exe"));
    QVERIFY(shell.opened.empty());
    QCOMPARE(dlg->ended, 1);
}

void UpgradeTest::offerAcceptedWithoutTrustOpensLink_data() {
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("programDir");    // empty: the test's own
    QTest::addColumn<QStringList>("messages");  // after the offer, before the browser
    const QString browser = QStringLiteral(" Pingtide will open the download page in your browser instead.");
    QTest::newRow("https page, wrong hash")
        << true << "badsha"
        << ""
        << QStringList{
               "The downloaded installer could not be verified (its SHA-256 does not match the upgrade "
               "page)." +
               browser};
    // Uses the same "newer" variant that installs over https, so the scheme alone causes the
    // refusal.
    QTest::newRow("http page, right hash")
        << false << "newer"
        << ""
        << QStringList{"The downloaded installer could not be verified (the upgrade page did not come over https)." +
                       browser};
    // The download's own message comes first.
    QTest::newRow("installer cannot be saved")
        << true << "newer"
        << "/nonexistent-pingtide-dir"
        << QStringList{"Cannot create /nonexistent-pingtide-dir/NewUpdate.exe: No such file or directory",
                       "The downloaded installer could not be verified (the download did not complete)." + browser};
}

void UpgradeTest::offerAcceptedWithoutTrustOpensLink() {
    QFETCH(bool, secure);
    QFETCH(QString, variant);
    QFETCH(QString, programDir);
    QFETCH(QStringList, messages);
    PeerProcess& peer = secure ? *m_https : *m_http;
    const std::string base = peer.BaseUrl(secure ? "https" : "http");
    // The rows share the two peers, so only the increase belongs to this row.
    const long installersBefore = CountOf(peer, "GET /installer");
    auto dlg = OpenDialog(base + "/site/" + variant.toStdString(), programDir.toStdString());
    MessageBoxRecorder boxes({IDYES});
    std::vector<QUrl> opened;
    size_t boxesWhenOpened = 0;
    // Hooks of its own instead of a ShellRecorder, because the number of boxes has to be noted at
    // the moment the link is opened.
    SetShellHooks({[&](const QUrl& url) {
                       boxesWhenOpened = boxes.boxes.size();
                       opened.push_back(url);
                       return true;
                   },
                   {}});

    dlg->Item<QAbstractButton>(IDOK)->click();
    // Removed before the first comparison: a failing QCOMPARE returns from the function at once
    // and would leave hooks that refer to dead local variables.
    SetShellHooks({});

    // The offer plus the row's messages: the row whose installer cannot be saved has two messages,
    // so three boxes are expected. Message i is therefore found at index i + 1 below.
    QCOMPARE(boxes.boxes.size(), size_t(1 + messages.size()));
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("A new upgrade is available."));
    for (int i = 0; i < messages.size(); ++i) {
        QCOMPARE(boxes.boxes[size_t(i) + 1].text, messages[i]);
        QCOMPARE(boxes.boxes[size_t(i) + 1].caption, QStringLiteral("Pingtide"));
    }
    // Left out for the row with a directory that does not exist, so that row says nothing about
    // whether the installer was requested.
    if (programDir.isEmpty()) QCOMPARE(CountOf(peer, "GET /installer"), installersBefore + 1);
    QVERIFY(dlg->LastInstall() == InstallOutcome::OpenedDownloadLink);
    QVERIFY(!test::FileExists(m_installerMark));
    QVERIFY(!test::FileExists(m_uninstallerMark));
    QVERIFY(!test::FileExists(m_programDir + "/NewUpdate.exe"));
    // The user learnt why before the browser came up.
    QCOMPARE(opened.size(), size_t{1});
    // Equal counts mean that no box followed the browser. With one message both are 2; had the
    // link been opened before the explanation, boxesWhenOpened would be 1.
    QCOMPARE(boxesWhenOpened, boxes.boxes.size());
    QCOMPARE(opened[0].toString(), QString::fromStdString(base + "/installer"));
    QCOMPARE(dlg->ended, 1);
}

void UpgradeTest::checkWithoutOffer_data() {
    QTest::addColumn<QString>("site");  // "http:<path>" or "none" for a site nobody serves
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("failure");  // the start of the failure message, "" when the check was made
    QTest::newRow("same version") << "/site/same" << int(IDOK) << false << "";
    QTest::newRow("newer version declined") << "/site/next" << int(IDNO) << true << "";
    // A check that learnt nothing says so, and is no check.
    QTest::newRow("no page") << "/nothing-here" << int(IDOK) << false
                             << "Could not check for an upgrade: the server answered HTTP 404.";
    // Ends after the colon on purpose: the test compares the start of the text and asks for a
    // closing full stop, which leaves the wording of the reason open.
    QTest::newRow("site unreachable") << "none" << int(IDOK) << false << "Could not check for an upgrade: ";
    QTest::newRow("page without a version")
        << "/site/nomarker" << int(IDOK) << false << "Could not check for an upgrade: the page names no version.";
}

// Each row must produce exactly one box: a failure, the offer or the up-to-date message. Failure
// rows leave the function early, because the checks at the end hold only when the page was read.
void UpgradeTest::checkWithoutOffer() {
    QFETCH(QString, site);
    QFETCH(int, answer);
    QFETCH(bool, offered);
    QFETCH(QString, failure);
    std::string vendor = m_http->BaseUrl() + site.toStdString();
    if (site == QStringLiteral("none")) {
        // Starting a peer and stopping it again yields a well-formed address on which it no longer
        // answers.
        PeerProcess gone("vendor_site.py");
        QVERIFY(gone.Start());
        vendor = gone.BaseUrl();
        gone.Stop();
    }
    const long installersBefore = CountOf(*m_http, "GET /installer");
    auto dlg = OpenDialog(vendor);
    MessageBoxRecorder boxes({answer});
    ShellRecorder shell;

    dlg->Item<QAbstractButton>(IDOK)->click();

    QCOMPARE(boxes.boxes.size(), size_t{1});
    if (!failure.isEmpty()) {
        QVERIFY2(boxes.boxes[0].text.startsWith(failure), qPrintable(boxes.boxes[0].text));
        QVERIFY(boxes.boxes[0].text.endsWith('.'));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
        // Nothing was checked: no date, and the user may try again.
        QCOMPARE(dlg->m_timeChecked, std::time_t(0));
        QVERIFY(dlg->GetDlgItem(IDOK)->isEnabled());
        QVERIFY(dlg->isVisible());
        QVERIFY(shell.opened.empty());
        return;
    }
    if (offered) {
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("A new upgrade is available."));
        // No ends the dialog as Close does.
        QVERIFY(!dlg->isVisible());
        // The dialog object is still owned by the test after it has closed, so its result and
        // controls can be read.
        QCOMPARE(dlg->result(), int(IDCANCEL));
    } else {
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
        QCOMPARE(boxes.boxes[0].text, UpToDate());
        QCOMPARE(boxes.boxes[0].buttons, MsgButtons::Ok);
        QVERIFY(dlg->isVisible());
    }
    // One check per dialog.
    QVERIFY(!dlg->GetDlgItem(IDOK)->isEnabled());
    QVERIFY(dlg->GetDlgItem(IDCANCEL)->isEnabled());
    QVERIFY(dlg->m_timeChecked != 0);
    QCOMPARE(CountOf(*m_http, "GET /installer"), installersBefore);
    QVERIFY(shell.opened.empty());
    QCOMPARE(dlg->ended, 0);
    QVERIFY(!test::FileExists(m_installerMark));
}

// The date is written when the dialog is destroyed, which is why each dialog sits in a block of
// its own and the setting is read after it. A dialog whose m_timeChecked is still 0 leaves the
// setting alone.
void UpgradeTest::upgradeDateIsWrittenOnlyAfterACheck() {
    WriteSetting(QStringLiteral("UpgradeDate"), QString());
    { CUpgradeDlg unused(m_programDir); }
    QCOMPARE(ReadSetting(QStringLiteral("UpgradeDate")), QString());

    // A check on July 29, 2009 (local time).
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so this holds 109 and July is 6, while the
    // setting shows the month as 7.
    when.tm_year = 2009 - 1900;
    when.tm_mon = 6;
    when.tm_mday = 29;
    // Noon is far enough from midnight that an hour's shift for summer time cannot change the day;
    // the -1 below lets mktime work out whether summer time applies.
    when.tm_hour = 12;
    when.tm_isdst = -1;
    {
        CUpgradeDlg dlg(m_programDir);
        dlg.m_timeChecked = std::mktime(&when);
    }
    QCOMPARE(ReadSetting(QStringLiteral("UpgradeDate")), QStringLiteral("7 29 2009"));

    // A real check, then Close.
    std::time_t checked = 0;
    {
        auto dlg = OpenDialog(m_http->BaseUrl() + "/site/same");
        MessageBoxRecorder boxes;
        dlg->Item<QAbstractButton>(IDOK)->click();
        dlg->Item<QAbstractButton>(IDCANCEL)->click();
        QVERIFY(!dlg->isVisible());
        // Copied out because the dialog is gone after the block. The expected day comes from this
        // value and not from the current time, so a run that passes midnight still compares the
        // right day.
        checked = dlg->m_timeChecked;
        QVERIFY(checked != 0);
    }
    const QDate day = QDateTime::fromSecsSinceEpoch(checked).date();
    QCOMPARE(ReadSetting(QStringLiteral("UpgradeDate")),
             QStringLiteral("%1 %2 %3").arg(day.month()).arg(day.day()).arg(day.year()));

    // A check that could not read the page is not stamped.
    WriteSetting(QStringLiteral("UpgradeDate"), QStringLiteral("1 1 2000"));
    {
        // The setting holds a known old date by now, so a stamp written by mistake would show as a
        // change.
        auto dlg = OpenDialog(m_http->BaseUrl() + "/nothing-here");
        MessageBoxRecorder boxes;
        dlg->Item<QAbstractButton>(IDOK)->click();
        QCOMPARE(boxes.boxes.size(), size_t{1});
        dlg->Item<QAbstractButton>(IDCANCEL)->click();
    }
    QCOMPARE(ReadSetting(QStringLiteral("UpgradeDate")), QStringLiteral("1 1 2000"));
}

// The check waits for another download to end (one download at a time)
// off the window thread: the Checking window shows, timers fire, and Check
// and Close pressed meanwhile do nothing.
void UpgradeTest::checkWaitsWithTheWindowsResponsive() {
    auto dlg = OpenDialog(m_http->BaseUrl() + "/site/same");
    const long pagesBefore = CountOf(*m_http, "GET /site/same/pingtide_upgrade.html");
    MessageBoxRecorder boxes;
    OtherDownload other;
    // Must come before the click, so that the lock is already taken when the check asks for it.
    other.Start();
    BusyWatch watch(dlg.get(), other, QStringLiteral("Checking for any upgrades .."));

    // The click does not return until the check is over, so the watch can only act if events are
    // handled inside it. If the window thread were blocked, the other download would end by its
    // time limit and released would stay false.
    dlg->Item<QAbstractButton>(IDOK)->click();
    watch.timer.stop();

    // Released by the watch, which saw the Checking window: not by the other
    // download's own end.
    QVERIFY(watch.released);
    // Exactly one more request shows that pressing Check during the wait did not start a second
    // check.
    QCOMPARE(CountOf(*m_http, "GET /site/same/pingtide_upgrade.html"), pagesBefore + 1);
    QCOMPARE(boxes.boxes.size(), size_t{1});
    QCOMPARE(boxes.boxes[0].text, UpToDate());
    QVERIFY(dlg->isVisible());
    QVERIFY(dlg->m_timeChecked != 0);
    // Accepts either way of putting the Checking window away, destroyed or merely hidden.
    QVERIFY(dlg->findChild<CCheckingDlg*>() == nullptr || !dlg->findChild<CCheckingDlg*>()->isVisible());
}

// The installer's download, too, waits off the window thread: the
// Upgrading Software window shows, and the install goes on afterwards.
void UpgradeTest::installDownloadWaitsWithTheWindowsResponsive() {
    const std::string base = m_https->BaseUrl("https");
    auto dlg = OpenDialog(base + "/site/newer");
    ShellRecorder shell;
    OtherDownload other;
    int offers = 0;
    // The other download starts once the page is in, as the offer is answered.
    SetMessageBoxHook([&](const MessageBoxRequest&) {
        ++offers;
        other.Start();
        return IDYES;
    });
    BusyWatch watch(dlg.get(), other, QStringLiteral("Upgrading Software"));

    dlg->Item<QAbstractButton>(IDOK)->click();
    watch.timer.stop();
    // The hook refers to local variables, so it goes before a failing check can leave the
    // function.
    SetMessageBoxHook({});

    QCOMPARE(offers, 1);
    QVERIFY(watch.released);
    QVERIFY(dlg->LastInstall() == InstallOutcome::Installed);
    QCOMPARE(QString::fromStdString(test::ReadFileBytes(m_installerMark)), QStringLiteral("1|"));
    QCOMPARE(dlg->ended, 1);
}

void UpgradeTest::passwordDialogAnswersTheSite() {
    QString shownSite;
    // Set up before the download, which does not return until the password dialog is answered. The
    // polling timer fires while that dialog handles events, fills it in and presses OK.
    WhenShown<CCredentialDlg>([&](CCredentialDlg* dlg) {
        shownSite = dlg->GetDlgItemText(CCredentialDlg::IDC_SITE);
        dlg->Item<QLineEdit>(CCredentialDlg::IDC_USER)->setText(QStringLiteral("blogger"));
        dlg->Item<QLineEdit>(CCredentialDlg::IDC_PASSWORD)->setText(QStringLiteral("s3cret"));
        dlg->Item<QAbstractButton>(IDOK)->click();
    });
    CCredentialPrompt prompt;
    const auto lines = DownloadPage(PageRequest(m_http->BaseUrl() + "/auth?who=me", &prompt)).lines;
    QVERIFY(lines.has_value());
    QCOMPARE(*lines, (std::vector<std::string>{"welcome", "in"}));
    // The request had a path and a query, but the dialog is expected to name the site alone.
    QCOMPARE(shownSite, QString::fromStdString(m_http->BaseUrl()));
}

// Asks the prompt directly, without a download. The polling callback types both values before it
// cancels, so there is something that could wrongly be handed back.
void UpgradeTest::passwordDialogCancelled() {
    WhenShown<CCredentialDlg>([](CCredentialDlg* dlg) {
        dlg->Item<QLineEdit>(CCredentialDlg::IDC_USER)->setText(QStringLiteral("blogger"));
        dlg->Item<QLineEdit>(CCredentialDlg::IDC_PASSWORD)->setText(QStringLiteral("s3cret"));
        dlg->Item<QAbstractButton>(IDCANCEL)->click();
    });
    CCredentialPrompt prompt;
    // Recognisable starting values: password must still be "y" afterwards and not the text typed
    // into the dialog.
    std::string user = "x", password = "y";
    QVERIFY(!prompt.AskCredentials(m_http->BaseUrl() + "/auth", user, password));
    // Nothing typed into a cancelled dialog goes anywhere.
    QCOMPARE(password, std::string("y"));
}

// Creates the QApplication that the widgets need and runs the slots. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(UpgradeTest)
#include "upgrade_test.moc"
