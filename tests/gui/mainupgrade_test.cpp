// The main window's part of the upgrade and the news: the Upgrade command and
// the feed link that the vendor's message page may change.
#include <QAbstractButton>
#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "LayerHooks.h"
#include "PeerProcess.h"
#include "app/CMainDlg.h"
#include "controls/CHyperLink.h"
#include "platform/Settings.h"
#include "upgrade/CUpgradeDlg.h"
#include "WhenShown.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::PeerProcess;
using pingtide::test::ShellRecorder;
using pingtide::test::TempDir;
using pingtide::test::WhenShown;

namespace {

class TestMainDlg : public CMainDlg {
public:
    bool NewsDone() const { return m_bNewsDone; }
};

bool Saw(PeerProcess& peer, const std::string& line) {
    const auto lines = peer.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

const QString kStartText = QStringLiteral("Submit your RSS feeds with Feedcourier");

}  // namespace

class MainUpgradeTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newsChangesTheFeedLink_data();
    void newsChangesTheFeedLink();
    void windowClosesWhileTheNewsIsOnItsWay();
    void upgradeCommandChecksTheVendorSite();

private:
    TempDir m_home;
    std::unique_ptr<PeerProcess> m_site;
};

void MainUpgradeTest::initTestCase() {
    const std::string home = m_home.Path();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    const std::string programDir = home + "/program";
    QVERIFY(QDir().mkpath(QString::fromStdString(programDir)));
    setenv("PINGTIDE_HOME", programDir.c_str(), 1);
    m_site = std::make_unique<PeerProcess>("vendor_site.py");
    QVERIFY(m_site->Start());
}

void MainUpgradeTest::newsChangesTheFeedLink_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("text");  // empty: the link keeps its start-up text and target
    QTest::addColumn<QString>("target");  // "~" stands for the vendor site
    QTest::newRow("marker in a comment") << "comment" << "Read the news" << "https://news.example/today";
    QTest::newRow("empty target line") << "notarget" << "Read the news" << "~/pingtide.html";
    QTest::newRow("target no web link") << "script" << "Click me" << "~/feedcourier.html";
    QTest::newRow("marker in lower case") << "lower" << "" << "";
    QTest::newRow("no message page") << "absent" << "" << "";
}

void MainUpgradeTest::newsChangesTheFeedLink() {
    QFETCH(QString, variant);
    QFETCH(QString, text);
    QFETCH(QString, target);
    const QString vendor = QString::fromStdString(m_site->BaseUrl()) + QStringLiteral("/news/") + variant;
    QVERIFY(SetRegistryString(QStringLiteral("VendorSite"), vendor));
    target.replace(QStringLiteral("~"), vendor);

    ShellRecorder shell;
    TestMainDlg dlg;
    dlg.Create();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.NewsDone(), 60000);
    QVERIFY(Saw(*m_site, "GET /news/" + variant.toStdString() + "/pingtide_message.html"));

    CHyperLink* link = dlg.FeedLink();
    QVERIFY(link);
    if (text.isEmpty()) {
        QCOMPARE(link->text(), kStartText);
        QCOMPARE(link->GetURL(), vendor + QStringLiteral("/feedcourier.html"));
    } else {
        QCOMPARE(link->text(), text);
        QCOMPARE(link->GetURL(), target);
        QVERIFY(link->isVisibleTo(&dlg));
    }
    // A click opens what the link now holds.
    link->FollowLink();
    QCOMPARE(shell.opened.size(), size_t{1});
    QCOMPARE(shell.opened[0].toString(), link->GetURL());
}

void MainUpgradeTest::windowClosesWhileTheNewsIsOnItsWay() {
    // A site that takes the request and never answers.
    PeerProcess hang("hostile_server.py", {"--mode", "hang"});
    QVERIFY(hang.Start());
    QVERIFY(SetRegistryString(QStringLiteral("VendorSite"), QString::fromStdString(hang.BaseUrl())));
    auto dlg = std::make_unique<TestMainDlg>();
    dlg->Create();
    QVERIFY(!dlg->NewsDone());
    QTRY_VERIFY_WITH_TIMEOUT(!hang.Lines().empty(), 30000);
    // The fetch is still on its way: closing the window waits for it to give
    // up and must neither hang nor touch the window afterwards.
    QVERIFY(!dlg->NewsDone());
    dlg.reset();
}

void MainUpgradeTest::upgradeCommandChecksTheVendorSite() {
    const QString vendor = QString::fromStdString(m_site->BaseUrl()) + QStringLiteral("/site/same");
    QVERIFY(SetRegistryString(QStringLiteral("VendorSite"), vendor));
    QVERIFY(SetRegistryString(QStringLiteral("UpgradeDate"), QString()));
    TestMainDlg dlg;
    dlg.Create();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.NewsDone(), 60000);

    MessageBoxRecorder boxes;
    QString caption;
    WhenShown<CUpgradeDlg>([&](CUpgradeDlg* upgrade) {
        caption = upgrade->windowTitle();
        upgrade->Item<QAbstractButton>(IDOK)->click();
        upgrade->Item<QAbstractButton>(IDCANCEL)->click();
    });
    dlg.Item<QAbstractButton>(CMainDlg::IDC_UPGRADE)->click();

    QCOMPARE(caption, QStringLiteral("Check for Upgrade"));
    QVERIFY(Saw(*m_site, "GET /site/same/pingtide_upgrade.html"));
    QCOMPARE(boxes.boxes.size(), size_t{1});
    QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
    QCOMPARE(boxes.boxes[0].text, QStringLiteral("You have the most recent version v1.51\nNo upgrade is available."));
    // The dialog is gone once the command returns: the check was stamped.
    QVERIFY(!GetRegistryString(QStringLiteral("UpgradeDate")).isEmpty());
}

QTEST_MAIN(MainUpgradeTest)
#include "mainupgrade_test.moc"
