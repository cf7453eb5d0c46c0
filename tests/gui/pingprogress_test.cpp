// The progress window driven by a whole run with engines side by side,
// against engines on loopback: the bars only move forward and are both full
// at the end; "From:" shows the blog of the ping that started last. The run
// never waits for the window thread, and the window is updated at most about
// 30 times a second.
#include <QProgressBar>
#include <QtTest>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "core/app/BlogList.h"
#include "gui/ping/CProgressDlg.h"
#include "gui/ping/GuiPingProgress.h"
#include "core/ping/PingRun.h"
#include "gui/platform/Background.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::PeerProcess;
using pingtide::test::TestEnvironment;

namespace {

// Passes every call on to the window's progress and remembers the last
// texts the run gave, as the run gave them.
class LastWords : public IPingProgress {
public:
    explicit LastWords(IPingProgress& inner) : m_inner(inner) {}
    void ShowStatus(const std::string& text) override {
        Keep(status, text);
        m_inner.ShowStatus(text);
    }
    void PingStarted(const std::string& url, const std::string& host) override {
        Keep(blog, url);
        Keep(engine, host);
        m_inner.PingStarted(url, host);
    }
    void PingEnded(const PingRecord& r) override { m_inner.PingEnded(r); }
    void TotalsChanged(const PingRunTotals& t) override { m_inner.TotalsChanged(t); }

    std::mutex mutex;
    QString status, blog, engine;

private:
    void Keep(QString& into, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        into = QString::fromStdString(text);
    }
    IPingProgress& m_inner;
};

// blogs blogs and the given engines in a fresh home.
void WriteLists(const TestEnvironment& home, int blogs, const std::vector<std::string>& engines) {
    QVERIFY(SavePingSites(home.Path(), engines));
    std::vector<BlogEntry> rows;
    for (int b = 1; b <= blogs; ++b)
        rows.push_back({"http://blog" + std::to_string(b) + ".example/", "Blog " + std::to_string(b)});
    QVERIFY(SaveBlogs(home.Path(), rows));
}

}  // namespace

class PingProgressTest : public QObject {
    Q_OBJECT
private slots:
    void barsMoveForwardOnlyAndEndFull() {
        TestEnvironment home;
        PeerProcess engine("xmlrpc_engine.py", {"--ports", "3", "--latency", "0.05"});
        QVERIFY(engine.Start());
        const pingtide::test::ClosedPort dead;
        QVERIFY(dead.Port() > 0);
        std::vector<std::string> engines;
        QStringList liveHosts;
        for (int port : engine.Ports()) {
            engines.push_back("http://127.0.0.1:" + std::to_string(port) + "/RPC2");
            liveHosts << QStringLiteral("127.0.0.1:%1").arg(port);
        }
        engines.push_back(dead.BaseUrl() + "/RPC2");                // cut short after its first ping
        engines.push_back(engine.BaseUrl() + "/blogrolling/RPC2");  // passed over by name
        QVERIFY(SavePingSites(home.Path(), engines));
        const int blogs = 4, pings = blogs * 4;
        std::vector<BlogEntry> rows;
        for (int b = 1; b <= blogs; ++b)
            rows.push_back({"http://blog" + std::to_string(b) + ".example/", "Blog " + std::to_string(b)});
        QVERIFY(SaveBlogs(home.Path(), rows));

        CProgressDlg dlg;
        dlg.Create(nullptr);
        dlg.show();
        QList<int> totals, currents;
        connect(dlg.TotalBar(), &QProgressBar::valueChanged, this, [&](int v) { totals << v; });
        connect(dlg.CurrentBar(), &QProgressBar::valueChanged, this, [&](int v) { currents << v; });

        CGuiPingProgress bridge(&dlg);
        PingRunParams params;
        params.programDir = home.Path();
        const PingRunSummary summary = RunAndWait([&params, &bridge] { return PingBlogs(params, bridge); });

        QCOMPARE(summary.pings, pings);
        QCOMPARE(summary.skipped, blogs - 1);
        QCOMPARE(dlg.TotalBar()->maximum(), blogs);
        QCOMPARE(dlg.CurrentBar()->maximum(), pings);
        QCOMPARE(dlg.TotalBar()->value(), blogs);
        QCOMPARE(dlg.CurrentBar()->value(), pings);
        // Each bar: (back to 0 by its range,) then forward only, to its end.
        for (QList<int>* seen : {&totals, &currents}) {
            if (!seen->isEmpty() && seen->first() == 0) seen->removeFirst();
            QVERIFY(!seen->isEmpty());
            for (qsizetype i = 1; i < seen->size(); ++i)
                QVERIFY2(seen->at(i) > seen->at(i - 1), qPrintable(QString::number(i)));
        }
        QCOMPARE(totals.last(), blogs);
        QCOMPARE(currents.last(), pings);

        // The last ping to start was one of the last blog's.
        QCOMPARE(dlg.GetDlgItemText(CProgressDlg::IDC_BLOG), QStringLiteral("http://blog4.example/"));
        QVERIFY2(liveHosts.contains(dlg.GetDlgItemText(CProgressDlg::IDC_ENGINE)),
                 qPrintable(dlg.GetDlgItemText(CProgressDlg::IDC_ENGINE)));
        QVERIFY(!dlg.StatusText().isEmpty());
        dlg.DestroyWindow();
    }

    // The window thread does not handle a single event while the whole run
    // goes by (a blocking hand-over would hang it); afterwards the window
    // shows the last ping's "From:", "To:" and status and exact counters.
    void runNeverWaitsForTheWindow() {
        TestEnvironment home;
        PeerProcess engine("xmlrpc_engine.py", {"--ports", "2", "--quiet"});
        QVERIFY(engine.Start());
        std::vector<std::string> engines;
        for (int port : engine.Ports()) engines.push_back("http://127.0.0.1:" + std::to_string(port) + "/RPC2");
        const int blogs = 30, pings = blogs * 2;
        WriteLists(home, blogs, engines);

        CProgressDlg dlg;
        dlg.Create(nullptr);
        CGuiPingProgress bridge(&dlg);
        LastWords last(bridge);
        PingRunParams params;
        params.programDir = home.Path();
        std::promise<PingRunSummary> result;
        std::future<PingRunSummary> ended = result.get_future();
        std::thread worker([&] { result.set_value(PingBlogs(params, last)); });
        const bool endedAlone = ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        if (!endedAlone) {
            // Let the hand-overs through so the thread can be joined.
            while (ended.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
                QCoreApplication::processEvents();
        }
        worker.join();
        QVERIFY2(endedAlone, "the run waited for the window thread");
        QCOMPARE(ended.get().pings, pings);

        QCoreApplication::processEvents();  // what the run posted
        QCOMPARE(dlg.TotalBar()->maximum(), blogs);
        QCOMPARE(dlg.TotalBar()->value(), blogs);
        QCOMPARE(dlg.CurrentBar()->maximum(), pings);
        QCOMPARE(dlg.CurrentBar()->value(), pings);
        QVERIFY(!dlg.isVisible());
        std::lock_guard<std::mutex> lock(last.mutex);
        QCOMPARE(dlg.GetDlgItemText(CProgressDlg::IDC_BLOG), last.blog);
        QCOMPARE(last.blog, QStringLiteral("http://blog30.example/"));
        QCOMPARE(dlg.GetDlgItemText(CProgressDlg::IDC_ENGINE), last.engine);
        QVERIFY(!last.status.isEmpty());
        QCOMPARE(dlg.StatusText(), last.status);
        dlg.DestroyWindow();
    }

    // Hundreds of pings, each with many status texts: the window takes them
    // in at most about 30 updates a second (and one each for showing and
    // hiding), however fast the pings go.
    void updatesAreCoalesced() {
        TestEnvironment home;
        PeerProcess engine("xmlrpc_engine.py", {"--ports", "4", "--quiet"});
        QVERIFY(engine.Start());
        std::vector<std::string> engines;
        for (int port : engine.Ports()) engines.push_back("http://127.0.0.1:" + std::to_string(port) + "/RPC2");
        const int blogs = 100, pings = blogs * 4;
        WriteLists(home, blogs, engines);

        CProgressDlg dlg;
        dlg.Create(nullptr);
        dlg.show();
        int barUpdates = 0;
        connect(dlg.CurrentBar(), &QProgressBar::valueChanged, this, [&] { ++barUpdates; });
        CGuiPingProgress bridge(&dlg);
        PingRunParams params;
        params.programDir = home.Path();
        QElapsedTimer clock;
        clock.start();
        const PingRunSummary summary = RunAndWait([&params, &bridge] { return PingBlogs(params, bridge); });
        const qint64 elapsedMs = clock.elapsed();
        QCOMPARE(summary.pings, pings);
        QCOMPARE(dlg.CurrentBar()->value(), pings);
        // Every screen update but those that show and hide the window waits
        // its turn: about 30 a second.
        const qint64 allowed = elapsedMs / 30 + 3;
        QVERIFY2(barUpdates <= allowed,
                 qPrintable(QStringLiteral("%1 bar updates in %2 ms").arg(barUpdates).arg(elapsedMs)));
        dlg.DestroyWindow();
    }
};

QTEST_MAIN(PingProgressTest)
#include "pingprogress_test.moc"
