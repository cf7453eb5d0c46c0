// The progress window driven by a whole run with engines side by side,
// against engines on loopback: the bars only move forward and are both full
// at the end; "From:" shows the blog of the ping that started last.
#include <QProgressBar>
#include <QtTest>
#include <atomic>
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
        engines.push_back(dead.BaseUrl() + "/RPC2");                    // cut short after its first ping
        engines.push_back(engine.BaseUrl() + "/blogrolling/RPC2");      // passed over by name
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

        CGuiPingProgress bridge(&dlg, nullptr);
        PingRunParams params;
        params.programDir = home.Path();
        params.progress = &bridge;
        const PingRunSummary summary = RunAndWait([&params] { return PingWorker(params); });

        QCOMPARE(summary.pings, pings);
        QCOMPARE(summary.skipped, blogs - 1);
        QCOMPARE(dlg.TotalBar()->maximum(), blogs);
        QCOMPARE(dlg.CurrentBar()->maximum(), pings);
        QCOMPARE(dlg.TotalBar()->value(), blogs);
        QCOMPARE(dlg.CurrentBar()->value(), pings);
        // Each bar: (back to 0 by its range,) then one step at a time.
        for (QList<int>* seen : {&totals, &currents})
            if (!seen->isEmpty() && seen->first() == 0) seen->removeFirst();
        QList<int> expectedTotals, expectedCurrents;
        for (int i = 1; i <= blogs; ++i) expectedTotals << i;
        for (int i = 1; i <= pings; ++i) expectedCurrents << i;
        QCOMPARE(totals, expectedTotals);
        QCOMPARE(currents, expectedCurrents);

        // The last ping to start was one of the last blog's.
        QCOMPARE(dlg.GetDlgItemText(CProgressDlg::IDC_BLOG), QStringLiteral("http://blog4.example/"));
        QVERIFY2(liveHosts.contains(dlg.GetDlgItemText(CProgressDlg::IDC_ENGINE)),
                 qPrintable(dlg.GetDlgItemText(CProgressDlg::IDC_ENGINE)));
        QVERIFY(!dlg.StatusText().isEmpty());
        dlg.DestroyWindow();
    }
};

QTEST_MAIN(PingProgressTest)
#include "pingprogress_test.moc"
