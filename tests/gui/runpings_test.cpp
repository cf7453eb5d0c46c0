// Ping runs from the main window against an engine on 127.0.0.1: the whole
// run into the results window, Cancel, the double-click, the one-time tip,
// the empty list, the commands held while a run is in progress and the run
// lock shared with pingtide-cli.
#include <QApplication>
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

const char* kTipText =
    "Quick Tip!\n\nIf you are behind a firewall, you may need to temporarily disable it before you begin submissions.";

// Stops its polling timer when it goes out of scope, so a failed check never
// leaves a timer behind that writes into a finished test.
class Watcher {
public:
    explicit Watcher(QTimer* timer = nullptr) : m_timer(timer) {}
    Watcher(Watcher&& other) noexcept : m_timer(other.m_timer) { other.m_timer = nullptr; }
    Watcher& operator=(Watcher&& other) noexcept {
        Stop();
        m_timer = other.m_timer;
        other.m_timer = nullptr;
        return *this;
    }
    ~Watcher() { Stop(); }
    void Stop() {
        if (m_timer) {
            m_timer->stop();
            m_timer->deleteLater();
        }
        m_timer = nullptr;
    }

private:
    QPointer<QTimer> m_timer;
};

int VisibleCount(const char* className) {
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className)) ++n;
    return n;
}

// What the results window showed.
struct ResultsSeen {
    bool shown = false;
    QStringList web, engines, files, pageTexts;
    bool previousEnabled = true, nextEnabled = false;
    QString label;
    QList<bool> mainCommandsEnabled;
};

// Records the results window, then closes it with OK (true) or Escape.
Watcher ReadResults(ResultsSeen& seen, CMainDlg* main, bool ok) {
    return Watcher(WhenShown<CResultsDlg>([&seen, main, ok](CResultsDlg* dlg) {
        seen.shown = true;
        QTreeWidget* list = dlg->PageList();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            seen.web << list->topLevelItem(row)->text(CResultsDlg::kColWebUrl);
            seen.engines << list->topLevelItem(row)->text(CResultsDlg::kColEngine);
            seen.files << list->topLevelItem(row)->text(CResultsDlg::kColLocalFile);
        }
        seen.previousEnabled = dlg->GetDlgItem(CResultsDlg::IDC_PREVIOUS)->isEnabled();
        seen.nextEnabled = dlg->GetDlgItem(CResultsDlg::IDC_NEXT)->isEnabled();
        seen.label = dlg->EngineLabel()->text();
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            dlg->PageList()->setCurrentItem(list->topLevelItem(row));
            seen.pageTexts << dlg->Browser()->toPlainText();
        }
        for (int id : {CMainDlg::IDC_PINGALL, CMainDlg::IDC_ADD, CMainDlg::IDC_REMOVE, CMainDlg::IDC_EDITENGINES,
                       CMainDlg::IDC_IMPORT})
            seen.mainCommandsEnabled << main->GetDlgItem(id)->isEnabled();
        if (ok) QTest::mouseClick(dlg->Item<QPushButton>(IDOK), Qt::LeftButton);
        else QTest::keyClick(dlg, Qt::Key_Escape);
    }));
}

// The engine's record: one JSON object per request.
QList<QJsonObject> Requests(PeerProcess& engine) {
    QList<QJsonObject> requests;
    for (const std::string& line : engine.Lines())
        requests << QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    return requests;
}

// The engine every test shares, with no record left by earlier tests.
PeerProcess& Engine() {
    PeerProcess& engine = pingtide::test::SharedPeer("xmlrpc_engine.py");
    engine.ForgetLines();
    return engine;
}

QStringList Params(const QJsonObject& request) {
    QStringList params;
    for (const QJsonValue& v : request.value("params").toArray()) params << v.toString();
    return params;
}

}  // namespace

class RunPingsTest : public QObject {
    Q_OBJECT
private:
    TestEnvironment m_home;

    static void MarkTipShown() { QVERIFY(WriteSetting(QStringLiteral("m_bFirstTimeNotice"), QStringLiteral("1"))); }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("Pingtide"));
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QStringLiteral("http://127.0.0.1:9")));
    }

    void pingAllEndsInTheResultsWindow() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}, {"http://two.example/blog", "Two"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/second"}));
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;

        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
        watch.Stop();

        QVERIFY(boxes.boxes.empty());
        QVERIFY(seen.shown);
        const QString engineHost = QStringLiteral("127.0.0.1:%1").arg(engine.Port());
        QCOMPARE(seen.web, (QStringList{"one.example", "one.example", "two.example", "two.example"}));
        QCOMPARE(seen.engines, QStringList(4, engineHost));
        QVERIFY(!seen.previousEnabled);
        QVERIFY(seen.nextEnabled);
        QCOMPARE(seen.label, engineHost);
        QCOMPARE(seen.pageTexts.size(), 4);
        for (const QString& text : seen.pageTexts)
            QVERIFY2(text.contains(QStringLiteral("accepted: Thanks for the ping.")), qPrintable(text));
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
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}, {"http://two.example/", "Two"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/refuse"}));
        MainWindow w(dir.Path());
        {
            MessageBoxRecorder boxes;
            ResultsSeen first;
            auto watch = ReadResults(first, w.dlg.get(), true);
            w.dlg->OnPingAll();
            QVERIFY(first.shown);
            QVERIFY(boxes.boxes.empty());  // nothing recent yet
        }
        QCOMPARE(Requests(engine).size(), 4);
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
            QCOMPARE(seen.pageTexts.size(), 4);
            QVERIFY2(seen.pageTexts[0].contains(QStringLiteral("skipped: not sent: accepted less than a minute ago")),
                     qPrintable(seen.pageTexts[0]));
            QVERIFY(seen.pageTexts[1].contains(QStringLiteral("refused: Blog not allowed")));
            const QList<QJsonObject> requests = Requests(engine);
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
            QCOMPARE(boxes.boxes[0].text, question);
            QCOMPARE(Requests(engine).size(), 10);
        }
        std::vector<std::string> outcomes;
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
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
        QVERIFY(boxes.boxes.empty());
        QVERIFY(seen.shown);
        QCOMPARE(Requests(engine).size(), 1);
        // The window's run let go of the lock.
        RunLock after;
        QCOMPARE(after.Take(dir.Path()), RunLock::State::Held);
    }

    // history.jsonl that is no file of ours: the run goes on and says what
    // was not recorded.
    void unrecordedPingsAreSaid() {
        MarkTipShown();
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir, outside;
        QVERIFY(SaveBlogs(dir.Path(), {{"http://one.example/", "One"}}));
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/two"}));
        QCOMPARE(::symlink(outside.Path().c_str(), JoinPath(dir.Path(), kHistoryFile).c_str()), 0);
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_PINGALL), Qt::LeftButton);
        QVERIFY(seen.shown);
        QCOMPARE(Requests(engine).size(), 2);
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("2 pings were not recorded in the history, so they may be sent "
                                                     "again soon: history.jsonl is a symbolic link"));
    }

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
        QVERIFY(!first.previousEnabled);
        QVERIFY(!first.nextEnabled);
        QVERIFY(QFile::exists(first.files[0]));

        // The kept page shows again next time, beside the new one.
        QVERIFY(SavePingSites(dir.Path(), {engine.BaseUrl() + "/RPC2", engine.BaseUrl() + "/other"}));
        ResultsSeen second;
        watch = ReadResults(second, w.dlg.get(), true);
        w.dlg->OnPingAll();
        watch.Stop();
        QCOMPARE(second.files.size(), 2);
        QVERIFY(second.files.contains(first.files[0]));
        QVERIFY(!QFile::exists(first.files[0]));
    }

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
        watcher->setInterval(20);
        int requestsSeen = 0;
        QObject::connect(watcher, &QTimer::timeout, [&] {
            requestsSeen = static_cast<int>(engine.Lines().size());
            if (requestsSeen < 2) return;
            // The window shows a started ping within one screen update.
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<CProgressDlg*>(top);
                if (progress && progress->isVisible() && progress->GetDlgItemText(CProgressDlg::IDC_BLOG).isEmpty())
                    return;
            }
            watcher->stop();
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* progress = qobject_cast<CProgressDlg*>(top);
                if (!progress || !progress->isVisible()) continue;
                blogLabel = progress->GetDlgItemText(CProgressDlg::IDC_BLOG);
                engineLabel = progress->GetDlgItemText(CProgressDlg::IDC_ENGINE);
                statusLine = progress->GetDlgItemText(CProgressDlg::IDC_STATUS);
                for (int id : {CMainDlg::IDC_PINGALL, CMainDlg::IDC_ADD, CMainDlg::IDC_REMOVE,
                               CMainDlg::IDC_EDITENGINES, CMainDlg::IDC_IMPORT})
                    commandsEnabled << w.dlg->GetDlgItem(id)->isEnabled();
                // A second run cannot start from inside this one.
                w.dlg->OnPingAll();
                w.dlg->OnListDoubleClick();
                progressWindows = VisibleCount("pingtide::gui::CProgressDlg");
                QTest::mouseClick(progress->Item<QPushButton>(CProgressDlg::IDC_CANCEL), Qt::LeftButton);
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
        QCOMPARE(seen.web, (QStringList{"one.example", "one.example"}));
        QCOMPARE(seen.pageTexts.size(), 2);
        QVERIFY(seen.pageTexts[1].contains(QStringLiteral("accepted: Thanks for the ping.")));
        const QList<QJsonObject> requests = Requests(engine);
        QCOMPARE(requests.size(), 2);  // no engine is pinged after Cancel
        QCOMPARE(requests[1].value("path").toString(), QStringLiteral("/slow/1"));
        QVERIFY(!w.dlg->IsRunInProgress());
        QVERIFY(w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL)->isEnabled());
    }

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
            if (engine.Lines().empty()) return;
            quitter->stop();
            QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_QUIT), Qt::LeftButton);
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
        const QPoint empty(list->viewport()->width() / 2, list->viewport()->height() - 3);
        QVERIFY(!list->itemAt(empty));
        ResultsSeen none;
        auto watch = ReadResults(none, w.dlg.get(), true);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, empty);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, empty);
        watch.Stop();
        QVERIFY(!none.shown);
        QVERIFY(Requests(engine).isEmpty());

        ResultsSeen seen;
        watch = ReadResults(seen, w.dlg.get(), true);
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

    void tipIsShownUntilMarked_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("tip");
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
        QVERIFY(WriteSetting(QStringLiteral("m_bFirstTimeNotice"), stored));
        TempDir dir;
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        ResultsSeen seen;
        auto watch = ReadResults(seen, w.dlg.get(), true);
        w.dlg->OnPingAll();
        watch.Stop();
        QVERIFY(!seen.shown);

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
        QCOMPARE(ReadSetting(QStringLiteral("m_bFirstTimeNotice")), QStringLiteral("1"));
        QCOMPARE(VisibleCount("pingtide::gui::CProgressDlg"), 0);

        // The second run shows no tip.
        MessageBoxRecorder again;
        w.dlg->OnPingAll();
        QCOMPARE(again.boxes.size(), std::size_t(1));
        QCOMPARE(again.boxes[0].text, QStringLiteral("Please add a blog URL to submit for a ping."));
        QVERIFY(w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL)->isEnabled());
    }
};

QTEST_MAIN(RunPingsTest)
#include "runpings_test.moc"
