// Ping runs from the main window against an engine on 127.0.0.1: the whole
// run into the results window, Cancel, the double-click, the one-time tip,
// the empty list, the commands held while a run is in progress, the run
// lock shared with pingtide-cli, and runs of only the blogs with news
// against blogs whose feeds a feed site on 127.0.0.1 serves.
#include <QApplication>
#include <QCheckBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeWidget>
#include <memory>
#include <unistd.h>

#include "LayerHooks.h"
#include "MainWindow.h"
#include "PeerProcess.h"
#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "gui/app/CMainDlg.h"
#include "core/app/ProgramDir.h"
#include "gui/controls/CLinkLabel.h"
#include "gui/ping/CProgressDlg.h"
#include "gui/ping/CResultsDlg.h"
#include "core/ping/History.h"
#include "core/ping/PingRun.h"
#include "core/ping/ResultPages.h"
#include "core/ping/RunLock.h"
#include "core/feed/NewsState.h"
#include "core/net/PageDownload.h"
#include "gui/platform/Settings.h"
#include "TestEnvironment.h"
#include "WhenShown.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MainWindow;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::PeerProcess;
using pingtide::test::TempDir;
using pingtide::test::TestEnvironment;
using pingtide::test::WhenShown;

namespace {

// The exact wording, blank line included, that tipIsShownUntilMarked expects in the first message
// box. It is read as Latin-1, so keep it within that character set.
const char* kTipText =
    "Quick Tip!\n\nIf you are behind a firewall, you may need to temporarily disable it before you begin submissions.";

// Stops its polling timer when it goes out of scope, so a failed check never
// leaves a timer behind that writes into a finished test.
class Watcher {
public:
    // Takes over the timer: whoever passes one in leaves both stopping and deleting it to the
    // watcher. Without a timer the watcher is empty and Stop does nothing.
    explicit Watcher(QTimer* timer = nullptr) : m_timer(timer) {}
    // The source is emptied so that a single watcher is left responsible for the timer; otherwise
    // the moved-from object's destructor would stop the timer the new owner still needs.
    Watcher(Watcher&& other) noexcept : m_timer(other.m_timer) { other.m_timer = nullptr; }
    // The timer held so far is stopped before the new one is taken over. Tests that run twice rely
    // on this when they assign a second ReadResults to the same variable.
    Watcher& operator=(Watcher&& other) noexcept {
        Stop();
        m_timer = other.m_timer;
        other.m_timer = nullptr;
        return *this;
    }
    ~Watcher() { Stop(); }
    void Stop() {
        // May be called repeatedly: the pointer is cleared below, so the second call, often the
        // destructor after an explicit Stop, finds nothing to do. deleteLater leaves the deletion
        // to the event loop, which keeps this sound even while the timer's own signal is being
        // delivered.
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
        m_timer = nullptr;
    }

private:
    // A QPointer turns null by itself when the timer is deleted elsewhere, so Stop never touches a
    // timer that has already gone.
    QPointer<QTimer> m_timer;
};

// Counts the visible top-level windows of the class or of one derived from it. The name is
// compared with Qt's meta-object name, so it must carry its namespaces, as in
// "pingtide::gui::CProgressDlg"; a name that fits no window simply gives 0.
int VisibleCount(const char* className) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className)) ++n;
    return n;
}

// What the results window showed.
struct ResultsSeen {
    // Stays false when no results window opened, which is how the tests prove that a run ended
    // without one.
    bool shown = false;
    // One entry per row in row order, so the same index in the four lists means the same page.
    QStringList web, engines, files, pageTexts;
    // The starting values are the opposite of what a window opened on the first of several pages
    // shows, so a check for that state cannot pass unless the window was really read.
    bool previousEnabled = true, nextEnabled = false;
    QString label;
    QString newsCount;
    // The main window's five commands, in the order Ping All, Add, Remove, Edit Engines, Import.
    // Tests compare the list with five times false, which also fails if nothing was recorded.
    QList<bool> mainCommandsEnabled;
    int boxesBefore = -1;  // message boxes asked before it showed (with a recorder)
};

// Records the results window, then closes it with OK (true) or Escape.
Watcher ReadResults(ResultsSeen& seen, CMainDlg* main, bool ok, const MessageBoxRecorder* boxes = nullptr) {
    // Must be set up before the run starts, because the run only returns to the test once the
    // results window is closed. The callback keeps a reference to seen and the pointers main and
    // boxes, so these have to outlive the watcher; the tests declare seen first for that reason.
    return Watcher(WhenShown<CResultsDlg>([&seen, main, ok, boxes](CResultsDlg* dlg) {
        seen.shown = true;
        seen.newsCount = dlg->NewsCount();
        // The number of boxes at this moment, not at the end of the run: 1 here proves that a
        // message came before the results and not after them.
        if (boxes) seen.boxesBefore = static_cast<int>(boxes->boxes.size());
        QTreeWidget* list = dlg->PageList();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            seen.web << list->topLevelItem(row)->text(CResultsDlg::kColWebUrl);
            seen.engines << list->topLevelItem(row)->text(CResultsDlg::kColEngine);
            seen.files << list->topLevelItem(row)->text(CResultsDlg::kColLocalFile);
        }
        // Read before the loop below moves the current row, so that the buttons and the label are
        // those the window opened with.
        seen.previousEnabled = dlg->GetDlgItem(CResultsDlg::IDC_PREVIOUS)->isEnabled();
        seen.nextEnabled = dlg->GetDlgItem(CResultsDlg::IDC_NEXT)->isEnabled();
        seen.label = dlg->EngineLabel()->text();
        // The browser shows one page at a time, so each row is made current in turn and its text
        // read from the browser. This checks the link between list and browser along with the page
        // itself.
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            dlg->PageList()->setCurrentItem(list->topLevelItem(row));
            seen.pageTexts << dlg->Browser()->toPlainText();
        }
        // The results window is still open here, so this records whether the main window's
        // commands are held back for as long as the run lasts.
        for (int id : {CMainDlg::IDC_PINGALL, CMainDlg::IDC_ADD, CMainDlg::IDC_REMOVE, CMainDlg::IDC_EDITENGINES,
                       CMainDlg::IDC_IMPORT})
            seen.mainCommandsEnabled << main->GetDlgItem(id)->isEnabled();
        // One of the two has to close the window, or the run would never return to the test. The
        // choice matters afterwards: OK deletes the result pages, Escape keeps them.
        if (ok) QTest::mouseClick(dlg->Item<QPushButton>(IDOK), Qt::LeftButton);
        else QTest::keyClick(dlg, Qt::Key_Escape);
    }));
}

// The engine's record: one JSON object per request.
QList<QJsonObject> Requests(PeerProcess& engine) {
    // A line that is no JSON object becomes an empty object: it still counts in the size, and its
    // path and params come out empty, so a check on either fails instead of being skipped.
    QList<QJsonObject> requests;
    for (const std::string& line : engine.Lines())
        requests << QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    return requests;
}

// The engine every test shares, with no record left by earlier tests.
PeerProcess& Engine() {
    // Call this once at the start of a test and keep the reference, since another call would drop
    // the record. Within a test the record only grows, so request counts after several runs are
    // running totals.
    PeerProcess& engine = pingtide::test::SharedPeer("xmlrpc_engine.py");
    engine.ForgetLines();
    return engine;
}

QStringList Params(const QJsonObject& request) {
    QStringList params;
    for (const QJsonValue& v : request.value("params").toArray()) params << v.toString();
    return params;
}

// The blogs' feeds: a site every test shares.
PeerProcess& Feeds() { return pingtide::test::SharedPeer("feed_site.py"); }

// Changes a feed of the feed site (/control/add/NAME?id=ID...).
bool FeedControl(const std::string& path) {
    // The path is appended straight to the base address, so it has to begin with a slash. A status
    // other than 200 counts as failure, and callers check the result because a feed that was not
    // changed would make the news counts wrong.
    const PageResult r = DownloadPage(PageRequest(Feeds().BaseUrl() + path));
    return r.status == 200;
}

// Writes the blog list with each blog's feed (blogs.json).
bool SaveBlogsWithFeeds(const std::string& dir, const std::vector<std::pair<BlogEntry, std::string>>& blogs) {
    // The list is saved first, then the feed of each blog under that blog's URL. The first failing
    // step returns false and leaves the earlier ones written, which does no harm in a directory
    // made for one test.
    std::vector<BlogEntry> entries;
    for (const auto& [blog, feed] : blogs) entries.push_back(blog);
    if (!SaveBlogs(dir, entries)) return false;
    for (const auto& [blog, feed] : blogs) {
        BlogData data;
        data.feed = feed;
        if (!SetBlogData(dir, blog.url, data)) return false;
    }
    return true;
}

// Ticks "Only blogs with news" as the user does.
void TickOnlyBlogsWithNews(const MainWindow& w) {
    // The click toggles the box, so it has to start cleared; init stores "0" before each test to
    // make sure of it. A failed QVERIFY leaves only this helper: the test is marked as failed but
    // its body runs on.
    auto* box = w.dlg->Item<QCheckBox>(CMainDlg::IDC_NEWSONLY);
    QVERIFY(box && !box->isChecked());
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->isChecked());
}

// The tail of the message for a run without news. It follows the count, as in "0 of 2 blogs have
// news: nothing was pinged."
const char* kNothingPinged = ": nothing was pinged.";

}  // namespace

// Drives the real main window against local servers. A test typically marks the tip as shown,
// clears the engine's record, writes blogs and engines into a fresh directory and opens a window
// on it, then sets up ReadResults and starts the run. The run works through its own event loop,
// where the watchers' timers act as the user. Once it returns, the test compares what the results
// window showed, the boxes recorded, the requests the engine received and the history on disk.
class RunPingsTest : public QObject {
    Q_OBJECT
private:
    // A member of the test object, so it is in place before initTestCase writes the first setting
    // and stays until after the last test.
    TestEnvironment m_home;

    // Stores the one value that suppresses the tip. Without it the first run of a test would put
    // the tip in front of the other boxes, and checks on the number and order of boxes would be
    // off by one.
    static void MarkTipShown() { QVERIFY(WriteSetting(QStringLiteral("m_bFirstTimeNotice"), QStringLiteral("1"))); }

private slots:
    void initTestCase() {
        // The name appears as the caption of message boxes, and tipIsShownUntilMarked compares it
        // both as a literal and through applicationName, so it has to be set before a window is
        // made.
        QCoreApplication::setApplicationName(QStringLiteral("Pingtide"));
        // An address on this machine, so that nothing using this setting during the tests leads
        // out to the network.
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QStringLiteral("http://127.0.0.1:9")));
    }

    // Each window starts with "Only blogs with news" cleared.
    void init() { QVERIFY(WriteSetting(QString::fromLatin1(CMainDlg::kOnlyBlogsWithNewsKey), QStringLiteral("0"))); }

    // Two blogs and two engines make four pings, blog by blog and, within a blog, engine by
    // engine: One to /RPC2, One to /second, Two to /RPC2, Two to /second. The rows, the requests
    // and the history records are all checked against this order.
    void pingAllEndsInTheResultsWindow() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}, {"http://two.example/blog", "Two"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/second"}));
        MainWindow w(dir.Path());
        // Collects the message boxes and answers them in the user's place, so that none waits for
        // a click. Here it has to stay empty, since an undisturbed run says nothing.
        MessageBoxRecorder boxes;

        ResultsSeen seen;
        // The click below returns only when the whole run is over, results window included, so the
        // watcher that closes that window has to be ready first.
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
        watch.Stop();

        QVERIFY(boxes.boxes.empty());
        QVERIFY(seen.shown);
        const QString engineHost = QStringLiteral("127.0.0.1:%1").arg(engine.Port());
        QCOMPARE(seen.web, (QStringList{"one.example", "one.example", "two.example", "two.example"}));
        // This column shows host and port without the path, so the two engines look alike here.
        // Only the paths in the engine's record further down tell them apart.
        QCOMPARE(seen.engines, QStringList(4, engineHost));
        QVERIFY(!seen.previousEnabled);
        QVERIFY(seen.nextEnabled);
        QCOMPARE(seen.label, engineHost);
        QCOMPARE(seen.pageTexts.size(), 4);
        for (const QString& text : seen.pageTexts)
            QVERIFY2(text.contains(QStringLiteral("accepted: Thanks for the ping.")), qPrintable(text));
        // Row 2 is the first ping of the second blog, so its page has to name that blog's address.
        QVERIFY(seen.pageTexts[2].contains(QStringLiteral("http://two.example/blog")));
        // While the results window is open the run is not over yet.
        QCOMPARE(seen.mainCommandsEnabled, QList<bool>(5, false));

        const QList<QJsonObject> requests = Requests(engine);
        QCOMPARE(requests.size(), 4);
        QCOMPARE(requests[0].value("path").toString(), QStringLiteral("/RPC2"));
        QCOMPARE(requests[1].value("path").toString(), QStringLiteral("/second"));
        QCOMPARE(Params(requests[0]), (QStringList{"One", "http://one.example/"}));
        QCOMPARE(Params(requests[3]), (QStringList{"Two", "http://two.example/blog"}));

        // OK deleted the pages; the commands are back.
        for (const QString& file : seen.files) QVERIFY(!QFile::exists(file));
        // The folder itself goes too, not just the pages in it.
        QVERIFY(!pingtide::test::FileExists(JoinPath(dir.Path(), kResultFolder)));
        for (int id : {CMainDlg::IDC_PINGALL, CMainDlg::IDC_ADD, CMainDlg::IDC_REMOVE, CMainDlg::IDC_EDITENGINES,
                       CMainDlg::IDC_IMPORT})
            QVERIFY(w.dlg->GetDlgItem(id)->isEnabled());
        QVERIFY(!w.dlg->IsRunInProgress());
        QCOMPARE(VisibleCount("pingtide::gui::CProgressDlg"), 0);

        // The history outlives the pages: one record a ping, in run order.
        const std::vector<HistoryRecord> history = LoadHistory(dir.Path());
        QCOMPARE(history.size(), size_t(4));
        QCOMPARE(history[0].blogUrl, std::string("http://one.example/"));
        QCOMPARE(history[0].blogTitle, std::string("One"));
        // Record 1 is the first blog at the second engine. Unlike the results window, the history
        // keeps the engine's full address, path included.
        QCOMPARE(history[1].engineUrl, engine.BaseUrl() + "/second");
        QCOMPARE(history[3].blogUrl, std::string("http://two.example/blog"));
        for (const HistoryRecord& r : history) {
            QCOMPARE(r.outcome, std::string("accepted"));
            QCOMPARE(r.text, std::string("Thanks for the ping."));
            QCOMPARE(r.httpStatus, 200L);
        }
    }

    // A second run within the guard interval asks once before it starts.
    void recentPingsAreAskedAboutBeforeTheRun() {
        // The engine accepts at /RPC2 and refuses at /refuse, so a full run yields two accepted
        // and two refused pings. Its record is never cleared between the four attempts: 4 requests
        // after the first run, still 4 after Cancel, 6 after No and 10 after Yes.
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}, {"http://two.example/", "Two"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/refuse"}));
        MainWindow w(dir.Path());
        {
            // Each attempt has its own block, so that its recorder and watcher are gone before the
            // next ones, with another answer, take their place.
            MessageBoxRecorder boxes;
            ResultsSeen first;
            auto watch = ReadResults(first, w.dlg.get(), true);
            w.dlg->OnPingAll();
            QVERIFY(first.shown);
            QVERIFY(boxes.boxes.empty());  // nothing recent yet
        }
        QCOMPARE(Requests(engine).size(), 4);
        // Two, not four: one accepted ping for each blog. A refused ping is not counted and may be
        // sent again without a question.
        const QString question =
            QStringLiteral("2 pings were accepted less than 15 minutes ago. Ping them again anyway?");

        // Cancel: no run at all.
        {
            MessageBoxRecorder boxes({IDCANCEL});
            ResultsSeen seen;
            auto watch = ReadResults(seen, w.dlg.get(), true);
            w.dlg->OnPingAll();
            QCOMPARE(boxes.boxes.size(), size_t(1));
            QCOMPARE(boxes.boxes[0].text, question);
            QCOMPARE(boxes.boxes[0].buttons, MsgButtons::YesNoCancel);
            QVERIFY(!seen.shown);
            QCOMPARE(Requests(engine).size(), 4);
            QVERIFY(!w.dlg->IsRunInProgress());
        }
        // No: the accepted ones are skipped with a page that says why; the refused ones go.
        {
            MessageBoxRecorder boxes({IDNO});
            ResultsSeen seen;
            auto watch = ReadResults(seen, w.dlg.get(), true);
            w.dlg->OnPingAll();
            QCOMPARE(boxes.boxes.size(), size_t(1));
            // Still four pages, because a skipped ping gets one as well. Rows 0 and 2 are the
            // skipped pings to /RPC2, rows 1 and 3 the refused ones.
            QCOMPARE(seen.pageTexts.size(), 4);
            // The wording "less than a minute" holds only while the first run is that recent, so a
            // very slow machine could show another time here.
            QVERIFY2(seen.pageTexts[0].contains(QStringLiteral("skipped: not sent: accepted less than a minute ago")),
                     qPrintable(seen.pageTexts[0]));
            QVERIFY(seen.pageTexts[1].contains(QStringLiteral("refused: Blog not allowed")));
            const QList<QJsonObject> requests = Requests(engine);
            // The 4 requests of the first run plus the 2 to /refuse.
            QCOMPARE(requests.size(), 6);
            QCOMPARE(requests[4].value("path").toString(), QStringLiteral("/refuse"));
            QCOMPARE(requests[5].value("path").toString(), QStringLiteral("/refuse"));
        }
        // Yes: everything is sent.
        {
            MessageBoxRecorder boxes({IDYES});
            ResultsSeen seen;
            auto watch = ReadResults(seen, w.dlg.get(), true);
            w.dlg->OnPingAll();
            QCOMPARE(boxes.boxes.size(), size_t(1));
            // The question still counts two: the skipped records written by the run before neither
            // add to the accepted pings nor hide them.
            QCOMPARE(boxes.boxes[0].text, question);
            QCOMPARE(Requests(engine).size(), 10);
        }
        std::vector<std::string> outcomes;
        // Three runs of four records each. The cancelled attempt left none, while a skipped ping
        // is recorded although nothing was sent.
        for (const HistoryRecord& r : LoadHistory(dir.Path())) outcomes.push_back(r.outcome);
        QCOMPARE(outcomes,
                 (std::vector<std::string>{"accepted", "refused", "accepted", "refused", "skipped", "refused",
                                           "skipped", "refused", "accepted", "refused", "accepted", "refused"}));
    }

    // The window takes the run lock pingtide-cli takes: while another run
    // holds it, a message says so and nothing is sent; afterwards the run goes.
    void anotherRunInProgressIsSaidAndNothingSent() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2"}));
        MainWindow w(dir.Path());
        {
            // Held by another object in this same process, so the lock has to keep out a second
            // RunLock here as well as another program. It is let go at the end of the block, which
            // is what allows the next click to start a run.
            RunLock other;  // as another program's run would hold it
            QCOMPARE(other.Take(dir.Path()), RunLock::State::Held);
            MessageBoxRecorder boxes;
            ResultsSeen seen;
            auto watch = ReadResults(seen, w.dlg.get(), true);
            QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
            QCOMPARE(boxes.boxes.size(), size_t(1));
            QCOMPARE(boxes.boxes[0].text, QStringLiteral("another ping run is in progress"));
            QVERIFY(!seen.shown);
            QCOMPARE(Requests(engine).size(), 0);
            QVERIFY(!w.dlg->IsRunInProgress());
            QVERIFY(w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL)->isEnabled());
        }
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        // The same window is used again, which shows that being turned away once leaves nothing
        // behind that would block a later run.
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
        QVERIFY(boxes.boxes.empty());
        QVERIFY(seen.shown);
        QCOMPARE(Requests(engine).size(), 1);
        // The window's run let go of the lock.
        RunLock after;
        // The window still exists at this point, so the lock must have been released by the end of
        // the run and not by the window's destruction.
        QCOMPARE(after.Take(dir.Path()), RunLock::State::Held);
    }

    // history.jsonl that is no file of ours: the run goes on and says what
    // was not recorded.
    void unrecordedPingsAreSaid() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        // The second directory is only the target of the link; it stands for a place outside the
        // program's own folder.
        TempDir dir, outside;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/two"}));
        // The link has to exist before the run, so that the history file is found to be a link
        // when the first record is to be written. symlink returns 0 on success.
        QCOMPARE(::symlink(outside.Path().c_str(), JoinPath(dir.Path(), kHistoryFile).c_str()), 0);
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(Requests(engine).size(), 2);
        // One box for the whole run, not one per ping: one blog at two engines gives the 2 in its
        // text. The pings themselves were sent, as the request count above shows.
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("2 pings were not recorded in the history, so they may be sent "
                                                     "again soon: history.jsonl is a symbolic link"));
    }

    // A line of a kind a newer version wrote is named, not pinged; the rest go on.
    void unknownEngineKindsAreNamed() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}}));
        // The kind is the word before the space, and the address after it really belongs to the
        // test engine. Had the line been pinged after all, the request would appear in the
        // engine's record.
        const std::string unknown = "carrierpigeon " + engine.BaseUrl() + "/pigeon";
        // The unknown line comes first on purpose: the ping to /RPC2 then proves that the run
        // carries on past it.
        QVERIFY(SavePingSites(dir.Path(), {unknown, engine.BaseUrl() + "/RPC2"}));
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
        watch.Stop();
        QVERIFY(seen.shown);
        const QList<QJsonObject> requests = Requests(engine);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].value("path").toString(), QStringLiteral("/RPC2"));
        QCOMPARE(boxes.boxes.size(), size_t(1));
        // The message quotes the kind alone and then the whole line as it stands in the list, so
        // that the user can find it there.
        QCOMPARE(boxes.boxes[0].text,
                 QString::fromStdString("unknown engine kind \"carrierpigeon\" in pingsites.txt: " + unknown +
                                        " (not pinged)"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Exclamation);
    }

    // Two runs in one window. The first is closed with Escape and must leave its page on disk; the
    // second is closed with OK, and the page kept from the first has to go with it.
    void escapeInResultsKeepsThePages() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2"}));
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;

        ResultsSeen first;
        auto watch = ReadResults(first, w.dlg.get(), false);
        w.dlg->OnPingAll();
        watch.Stop();
        QCOMPARE(first.files.size(), 1);
        // With a single page there is nowhere to go in either direction, so both buttons are
        // disabled.
        QVERIFY(!first.previousEnabled);
        QVERIFY(!first.nextEnabled);
        QVERIFY(QFile::exists(first.files[0]));

        // The kept page shows again next time, beside the new one.
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/other"}));
        ResultsSeen second;
        // The assignment replaces the first watcher, and the new one fills a separate record, so
        // that the file names of the first run remain for comparison.
        watch = ReadResults(second, w.dlg.get(), true);
        w.dlg->OnPingAll();
        watch.Stop();
        QCOMPARE(second.files.size(), 2);
        QVERIFY(second.files.contains(first.files[0]));
        QVERIFY(!QFile::exists(first.files[0]));
    }

    // Two blogs and four engines would make eight pings. Cancel is pressed while the second, the
    // slow one, is being answered, so exactly two requests and two pages must remain.
    void cancelLetsThePingInProgressFinish() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}, {"http://two.example/", "Two"}}));
        const std::string base = engine.BaseUrl();
        QVERIFY(SavePingSites(dir.Path(), {base + "/a", base + "/slow/1", base + "/c", base + "/d"}));
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;

        // When the engine has the slow ping, press Cancel in the progress window.
        QString blogLabel, engineLabel, statusLine;
        bool cancelDisabled = false, progressStayed = false;
        int progressWindows = 0;
        QList<bool> commandsEnabled;
        auto* watcher = new QTimer;
        Watcher watcherGuard(watcher);
        // Looks every 20 milliseconds, from within the event loop that the run keeps going. The
        // slow answer leaves time for several looks before the ping is over.
        watcher->setInterval(20);
        int requestsSeen = 0;
        QObject::connect(watcher, &QTimer::timeout, [&] {
            // The second request is the slow one, so with fewer than two the moment has not come
            // and the next tick looks again.
            requestsSeen = static_cast<int>(engine.Lines().size());
            if (requestsSeen < 2) return;
            // The window shows a started ping within one screen update.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                // A visible progress window with an empty blog label has not caught up with the
                // engine yet. Returning here leaves the timer running, so the next tick tries
                // again.
                auto* progress = qobject_cast<CProgressDlg*>(top);
                if (progress && progress->isVisible() && progress->GetDlgItemText(CProgressDlg::IDC_BLOG).isEmpty())
                    return;
            }
            // Stopped before anything is pressed, so that no later tick, even one delivered during
            // the calls below, presses Cancel again or adds to what was recorded.
            watcher->stop();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<CProgressDlg*>(top);
                if (!progress || !progress->isVisible()) continue;
                blogLabel = progress->GetDlgItemText(CProgressDlg::IDC_BLOG);
                engineLabel = progress->GetDlgItemText(CProgressDlg::IDC_ENGINE);
                statusLine = progress->GetDlgItemText(CProgressDlg::IDC_STATUS);
                // Adds five entries for each visible progress window. The later comparison with
                // exactly five times false would therefore also fail if there were two windows.
                for (int id : {CMainDlg::IDC_PINGALL, CMainDlg::IDC_ADD, CMainDlg::IDC_REMOVE,
                               CMainDlg::IDC_EDITENGINES, CMainDlg::IDC_IMPORT})
                    commandsEnabled << w.dlg->GetDlgItem(id)->isEnabled();
                // A second run cannot start from inside this one.
                w.dlg->OnPingAll();
                // Both ways of starting a run are tried from inside the run. The count on the next
                // line has to remain 1, and the engine's record must show no additional ping.
                w.dlg->OnListDoubleClick();
                progressWindows = VisibleCount("pingtide::gui::CProgressDlg");
                QTest::mouseClick(progress->Item<QPushButton>(CProgressDlg::IDC_CANCEL), Qt::LeftButton);
                // Cancel takes effect at once on the button, but the window stays until the ping
                // in progress has its answer.
                cancelDisabled = !progress->GetDlgItem(CProgressDlg::IDC_CANCEL)->isEnabled();
                QTest::keyClick(progress, Qt::Key_Escape);  // a second press changes nothing
                progressStayed = progress->isVisible();
            }
        });
        watcher->start();

        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        w.dlg->OnPingAll();
        watch.Stop();
        watcherGuard.Stop();

        // The count at the last look, when the timer was stopped. It shows that Cancel came during
        // the second ping and not later.
        QCOMPARE(requestsSeen, 2);
        QCOMPARE(blogLabel, QStringLiteral("http://one.example/"));
        QCOMPARE(engineLabel, QStringLiteral("127.0.0.1:%1").arg(engine.Port()));
        QVERIFY(!statusLine.isEmpty());
        QCOMPARE(commandsEnabled, QList<bool>(5, false));
        QCOMPARE(progressWindows, 1);
        QVERIFY(cancelDisabled);
        QVERIFY(progressStayed);

        // The slow ping finished and has its page; nothing after it was sent.
        QVERIFY(seen.shown);
        // Both rows belong to the first blog, because a run finishes all engines of one blog
        // before it starts on the next.
        QCOMPARE(seen.web, (QStringList{"one.example", "one.example"}));
        QCOMPARE(seen.pageTexts.size(), 2);
        QVERIFY(seen.pageTexts[1].contains(QStringLiteral("accepted: Thanks for the ping.")));
        const QList<QJsonObject> requests = Requests(engine);
        QCOMPARE(requests.size(), 2);  // no engine is pinged after Cancel
        QCOMPARE(requests[1].value("path").toString(), QStringLiteral("/slow/1"));
        QVERIFY(!w.dlg->IsRunInProgress());
        QVERIFY(w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL)->isEnabled());
    }

    // The slow engine comes first, so Quit is pressed during the very first ping. The run must
    // finish that ping, leave out /b, open no results window and only then close the main window.
    void quitDuringARunEndsItAfterThePingInProgress() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/slow/1", engine.BaseUrl() + "/b"}));
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        auto* quitter = new QTimer;
        Watcher quitterGuard(quitter);
        quitter->setInterval(20);
        bool stillShownAfterQuit = false;
        QObject::connect(quitter, &QTimer::timeout, [&] {
            // A line in the record means that the ping has reached the engine. Quitting earlier
            // would test a run that had not sent anything yet.
            if (engine.Lines().empty()) return;
            quitter->stop();
            QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_QUIT), Qt::LeftButton);
            // Read directly after the click, while the slow ping is still open: Quit is remembered
            // and does not close the window at once.
            stillShownAfterQuit = w.dlg->isVisible();
        });
        quitter->start();
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        w.dlg->OnPingAll();
        watch.Stop();

        QVERIFY(stillShownAfterQuit);  // the window waits for the ping in progress
        QVERIFY(!seen.shown);
        QVERIFY(!w.dlg->isVisible());
        QCOMPARE(Requests(engine).size(), 1);
    }

    void doubleClickPingsThatBlogOnly() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(
            dir.Path(),
            {{"http://one.example/", "One"}, {"http://two.example/", "Two"}, {"http://three.example/", "Three"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/b"}));
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        QTreeWidget* list = w.dlg->BlogList();

        // On the empty area with nothing selected: nothing happens.
        list->clearSelection();
        // Half-way across and three pixels above the lower edge. Three rows are expected to leave
        // that spot free, and the next check makes sure of it before the clicks rely on it.
        const QPoint empty(list->viewport()->width() / 2, list->viewport()->height() - 3);
        QVERIFY(!list->itemAt(empty));
        ResultsSeen none;
        auto watch = ReadResults(none, w.dlg.get(), true);
        // Item views receive their mouse events through the viewport, so the clicks go there and
        // the positions are in its coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
        watch.Stop();
        QVERIFY(!none.shown);
        QVERIFY(Requests(engine).isEmpty());

        ResultsSeen seen;
        watch = ReadResults(seen, w.dlg.get(), true);
        // Rows count from zero, so this is the blog Two. With two engines the double-click must
        // lead to two requests, both carrying its title and address.
        const QRect second = list->visualItemRect(list->topLevelItem(1));
        // A double-click is a click (which selects the row) and then the double-click.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        watch.Stop();
        QVERIFY(seen.shown);

        QCOMPARE(seen.web, (QStringList{"two.example", "two.example"}));
        const QList<QJsonObject> requests = Requests(engine);
        QCOMPARE(requests.size(), 2);
        for (const QJsonObject& request : requests)
            QCOMPARE(Params(request), (QStringList{"Two", "http://two.example/"}));
        QVERIFY(boxes.boxes.empty());
    }

    // With "Only blogs with news" ticked: a blog whose feed cannot be read is
    // named and not pinged while the others go on; a second run without news
    // opens no results window; new items are news again, and the guard holds
    // back a ping accepted a short while ago without asking.
    void onlyBlogsWithNewsPingsThoseWithNews() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        QVERIFY(Feeds().Port() > 0);
        // The feed site is shared by every test and keeps the items added to it, so this test uses
        // a feed name of its own. Items added elsewhere under the same name would change what
        // counts as new here.
        QVERIFY(FeedControl("/control/add/win-a?id=a-1&link=/post/a-1"));
        TempDir dir;
        const std::string feeds = Feeds().BaseUrl();
        // The second feed is no XML, so its blog fails the check in each run with the box ticked.
        // That is why the problem box turns up in all three of those runs.
        QVERIFY(SaveBlogsWithFeeds(dir.Path(), {{{"http://one.example/", "One"}, feeds + "/rss/win-a"},
                                                {{"http://two.example/", "Two"}, feeds + "/bad/notxml"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2"}));
        MainWindow w(dir.Path());
        TickOnlyBlogsWithNews(w);

        const QString problemIntro = QStringLiteral("1 blog could not be checked for news and was not pinged:\n");
        const QString problemLine = QStringLiteral("http://two.example/: ");
        // Used for each of the three runs. A failed check in here leaves only the lambda, marks
        // the test as failed and lets the rest of the test go on.
        auto checkProblemBox = [&](const MessageBoxRequest& box) {
            QCOMPARE(box.icon, MsgIcon::Exclamation);
            QVERIFY2(box.text.startsWith(problemIntro + problemLine), qPrintable(box.text));
            // Only the presence of a reason is checked, not its wording: the text has to be longer
            // than the introduction and the blog's address together.
            QVERIFY2(box.text.size() > problemIntro.size() + problemLine.size(), "the reason follows the blog");
            // The single line break is the one after the introduction, so exactly one blog is
            // listed and its reason contains no break.
            QCOMPARE(box.text.count(QLatin1Char('\n')), 1);
        };

        // First run: the blog with a feed has news (a first check is news).
        {
            MessageBoxRecorder boxes;
            ResultsSeen seen;
            auto watch = ReadResults(seen, w.dlg.get(), true, &boxes);
            QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
            watch.Stop();
            QVERIFY(seen.shown);
            QCOMPARE(seen.boxesBefore, 1);  // the problem is said before the results
            QCOMPARE(boxes.boxes.size(), size_t(1));
            checkProblemBox(boxes.boxes[0]);
            // The noun follows the total and the verb the number with news: "1 of 2 blogs has
            // news", "0 of 2 blogs have news", "1 of 1 blog has news".
            QCOMPARE(seen.newsCount, QStringLiteral("1 of 2 blogs has news"));
            QCOMPARE(seen.web, QStringList{"one.example"});
            // value(0) gives an empty string when there is no page, so the check fails with a
            // message instead of reading past the end of the list.
            QVERIFY2(seen.pageTexts.value(0).contains(QStringLiteral("accepted: Thanks for the ping.")),
                     qPrintable(seen.pageTexts.value(0)));
            const QList<QJsonObject> requests = Requests(engine);
            QCOMPARE(requests.size(), 1);
            QCOMPARE(Params(requests[0]), (QStringList{"One", "http://one.example/"}));
        }
        // One record for the accepted ping. The blog whose feed could not be read was not pinged
        // and leaves no record.
        QCOMPARE(LoadHistory(dir.Path()).size(), size_t(1));

        // Second run, nothing new: no results window, no ping, no record.
        {
            MessageBoxRecorder boxes;
            ResultsSeen seen;
            auto watch = ReadResults(seen, w.dlg.get(), true);
            w.dlg->OnPingAll();
            watch.Stop();
            QVERIFY(!seen.shown);
            // First the box about the unreadable feed, then the one saying that nothing was
            // pinged, which stands in for the results window.
            QCOMPARE(boxes.boxes.size(), size_t(2));
            checkProblemBox(boxes.boxes[0]);
            QCOMPARE(boxes.boxes[1].text,
                     QStringLiteral("0 of 2 blogs have news") + QString::fromLatin1(kNothingPinged));
            QCOMPARE(boxes.boxes[1].icon, MsgIcon::Information);
            QCOMPARE(Requests(engine).size(), 1);
            QCOMPARE(LoadHistory(dir.Path()).size(), size_t(1));
            QVERIFY(!w.dlg->IsRunInProgress());
            QVERIFY(w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL)->isEnabled());
        }

        // A new item is news; the engine took this blog a moment ago, so the
        // guard holds the ping back, and nobody is asked.
        QVERIFY(FeedControl("/control/add/win-a?id=a-2&link=/post/a-2"));
        {
            MessageBoxRecorder boxes({IDYES});  // a question would be answered "send anyway"
            ResultsSeen seen;
            auto watch = ReadResults(seen, w.dlg.get(), true);
            w.dlg->OnPingAll();
            watch.Stop();
            // Only the problem box. Had the guard asked, there would be a second box, and the
            // prepared Yes would have sent the ping and raised the request count to 2.
            QCOMPARE(boxes.boxes.size(), size_t(1));
            checkProblemBox(boxes.boxes[0]);
            QVERIFY(seen.shown);
            QCOMPARE(seen.newsCount, QStringLiteral("1 of 2 blogs has news"));
            QCOMPARE(seen.web, QStringList{"one.example"});
            QVERIFY2(seen.pageTexts.value(0).contains(QStringLiteral("skipped: not sent: accepted less than")),
                     qPrintable(seen.pageTexts.value(0)));
            QCOMPARE(Requests(engine).size(), 1);
        }

        // Cleared again: the run is the ordinary one, which asks.
        QTest::mouseClick(w.dlg->Item<QCheckBox>(CMainDlg::IDC_NEWSONLY), Qt::LeftButton);
        {
            // The same accepted ping now leads to a question, and Cancel ends the attempt before a
            // results window could open, so no watcher is needed here.
            MessageBoxRecorder boxes({IDCANCEL});
            w.dlg->OnPingAll();
            QCOMPARE(boxes.boxes.size(), size_t(1));
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Question);
            QCOMPARE(Requests(engine).size(), 1);
        }
    }

    // The double-click with the box ticked checks the selected blog only.
    void doubleClickChecksThatBlogOnly() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        QVERIFY(Feeds().Port() > 0);
        QVERIFY(FeedControl("/control/add/win-b1?id=b1&link=/post/b1"));
        QVERIFY(FeedControl("/control/add/win-b2?id=b2&link=/post/b2"));
        TempDir dir;
        const std::string feeds = Feeds().BaseUrl();
        QVERIFY(SaveBlogsWithFeeds(dir.Path(), {{{"http://b1.example/", "B1"}, feeds + "/atom/win-b1"},
                                                {{"http://b2.example/", "B2"}, feeds + "/atom/win-b2"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2"}));
        MainWindow w(dir.Path());
        TickOnlyBlogsWithNews(w);
        // Drops what the site has recorded so far. The control requests above name win-b1 as well,
        // and the last check of this test must see only what the double-click caused.
        Feeds().ForgetLines();
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTreeWidget* list = w.dlg->BlogList();
        const QRect second = list->visualItemRect(list->topLevelItem(1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
        watch.Stop();
        QVERIFY(boxes.boxes.empty());
        QVERIFY(seen.shown);
        // The total is 1 although the list holds two blogs, because only the selected one was
        // checked. The first blog has an unread item too, so checking both would have given a
        // different count.
        QCOMPARE(seen.newsCount, QStringLiteral("1 of 1 blog has news"));
        QCOMPARE(seen.web, QStringList{"b2.example"});
        const QList<QJsonObject> requests = Requests(engine);
        QCOMPARE(requests.size(), 1);
        QCOMPARE(Params(requests[0]), (QStringList{"B2", "http://b2.example/"}));
        QVERIFY(Feeds().Settle());
        for (const std::string& line : Feeds().Lines())
            QVERIFY2(line.find("win-b1") == std::string::npos, line.c_str());  // the other blog was not read
    }

    // More blogs whose feeds cannot be read than a box should list: the first
    // ten and how many more; none had news, so nothing was pinged.
    void manyUnreadableFeedsAreListedTenAtMost() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        QVERIFY(Feeds().Port() > 0);
        TempDir dir;
        std::vector<std::pair<BlogEntry, std::string>> blogs;
        // Twelve blogs are two more than the box lists, so both the limit and the closing line
        // "and 2 more" come into play.
        for (int i = 1; i <= 12; ++i)
            blogs.push_back({{"http://b" + std::to_string(i) + ".example/", "B"}, Feeds().BaseUrl() + "/bad/notxml"});
        blogs[0].second = Feeds().BaseUrl() + "/bad/\nnotxml";  // a reason that names it stays on its line
        QVERIFY(SaveBlogsWithFeeds(dir.Path(), blogs));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2"}));
        MainWindow w(dir.Path());
        TickOnlyBlogsWithNews(w);
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        w.dlg->OnPingAll();
        watch.Stop();
        QVERIFY(!seen.shown);
        QCOMPARE(boxes.boxes.size(), size_t(2));
        const QStringList lines = boxes.boxes[0].text.split(QLatin1Char('\n'));
        // One line of introduction, ten blogs and the closing line. The line break inside the
        // first feed's address would make it thirteen if the reason passed it on unchanged.
        QCOMPARE(lines.size(), 12);
        QCOMPARE(lines.front(), QStringLiteral("12 blogs could not be checked for news and were not pinged:"));
        for (int i = 1; i <= 10; ++i)
            QVERIFY2(lines[i].startsWith(QStringLiteral("http://b%1.example/: ").arg(i)), qPrintable(lines[i]));
        QCOMPARE(lines.back(), QStringLiteral("and 2 more"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("0 of 12 blogs have news") + QString::fromLatin1(kNothingPinged));
        QVERIFY(Requests(engine).isEmpty());
    }

    // A news state that cannot be read is said; every blog's check is then a
    // first one, which is news, and the run goes on.
    void unreadableNewsStateIsSaid() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        QVERIFY(Feeds().Port() > 0);
        QVERIFY(FeedControl("/control/add/win-c?id=c-1&link=/post/c-1"));
        TempDir dir;
        QVERIFY(SaveBlogsWithFeeds(dir.Path(), {{{"http://c.example/", "C"}, Feeds().BaseUrl() + "/rss/win-c"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2"}));
        // JSON that breaks off after the colon, so it cannot be parsed. It is written before the
        // window is made and is there when the run reads the state.
        pingtide::test::WriteFileBytes(JoinPath(dir.Path(), kNewsStateFile), "{\"http://c.example/\": ");
        MainWindow w(dir.Path());
        TickOnlyBlogsWithNews(w);
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true, &boxes);
        w.dlg->OnPingAll();
        watch.Stop();
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(seen.boxesBefore, 1);
        const QString text = boxes.boxes[0].text;
        // Only the start and the end of the message are fixed; the reason in the brackets is left
        // open.
        QVERIFY2(text.startsWith(QStringLiteral("news-state.json could not be read (")), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("it was moved to news-state.json.bad")), qPrintable(text));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Exclamation);
        QVERIFY(seen.shown);
        QCOMPARE(seen.newsCount, QStringLiteral("1 of 1 blog has news"));
        QCOMPARE(Requests(engine).size(), 1);
    }

    void tipIsShownUntilMarked_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("tip");
        // Only exactly "1" counts as marked. An empty value, "0", "-" and even "2" still bring up
        // the tip.
        QTest::newRow("none") << QString() << true;
        QTest::newRow("0") << QStringLiteral("0") << true;
        QTest::newRow("-") << QStringLiteral("-") << true;
        QTest::newRow("2") << QStringLiteral("2") << true;
        QTest::newRow("1") << QStringLiteral("1") << false;
    }

    // Over an empty blog list: the progress window comes and goes, the
    // empty-list message is shown and no results window opens.
    void tipIsShownUntilMarked() {
        QFETCH(QString, stored);
        QFETCH(bool, tip);
        // Written before the window is made, so that it holds no matter when the window reads the
        // setting. This also replaces the mark left by other tests.
        QVERIFY(WriteSetting(QStringLiteral("m_bFirstTimeNotice"), stored));
        TempDir dir;
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        w.dlg->OnPingAll();
        watch.Stop();
        QVERIFY(!seen.shown);

        // The tip and the empty-list message make two boxes; once the tip is marked, only the
        // message is left. The message comes last either way, which is why it is taken from the
        // back of the list.
        QCOMPARE(boxes.boxes.size(), std::size_t(tip ? 2 : 1));
        if (tip) {
            QCOMPARE(boxes.boxes[0].text, QString::fromLatin1(kTipText));
            QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
            QCOMPARE(boxes.boxes[0].icon, MsgIcon::Information);
        }
        const auto& empty = boxes.boxes.back();
        QCOMPARE(empty.text, QStringLiteral("Please add a blog URL to submit for a ping."));
        QCOMPARE(empty.caption, QCoreApplication::applicationName());
        QCOMPARE(empty.icon, MsgIcon::Error);
        // The run sets the mark itself, whatever was stored before and although there was nothing
        // to ping.
        QCOMPARE(ReadSetting(QStringLiteral("m_bFirstTimeNotice")), QStringLiteral("1"));
        QCOMPARE(VisibleCount("pingtide::gui::CProgressDlg"), 0);

        // The second run shows no tip.
        MessageBoxRecorder again;
        // The first recorder still exists here, so the box of this run has to land in the newer
        // one. A single box means that the mark from the first run was respected.
        w.dlg->OnPingAll();
        QCOMPARE(again.boxes.size(), std::size_t(1));
        QCOMPARE(again.boxes[0].text, QStringLiteral("Please add a blog URL to submit for a ping."));
        QVERIFY(w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL)->isEnabled());
    }
};

// Provides a main function with a QApplication, which the widgets need, and runs the private slots
// as tests. The class with Q_OBJECT is declared in this source file, so its moc output has to be
// included at the end.
QTEST_MAIN(RunPingsTest)
#include "runpings_test.moc"
