// The main window's part of the upgrade and the news: the Upgrade command and
// the feed link that the vendor's message page may change.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "LayerHooks.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "TestVersion.h"
#include "gui/app/CMainDlg.h"
#include "gui/app/CPingtideApp.h"
#include "gui/controls/CHyperLink.h"
#include "gui/platform/Settings.h"
#include "gui/upgrade/CUpgradeDlg.h"
#include "WhenShown.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::PeerProcess;
using pingtide::test::ShellRecorder;
using pingtide::test::TestEnvironment;
using pingtide::test::WhenShown;

namespace {

class TestMainDlg : public CMainDlg {
public:
    using CMainDlg::m_news;
    using CMainDlg::NewsDone;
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
    void quitEndsTheProgramWhileTheSiteTrickles();
    void upgradeCommandChecksTheVendorSite();

private:
    TestEnvironment m_home;
    std::unique_ptr<PeerProcess> m_site;
    std::unique_ptr<PeerProcess> m_hostile;  // its way by path: "/hang", "/trickle"
};

void MainUpgradeTest::initTestCase() {
    const std::string programDir = m_home.File("program");
    QVERIFY(QDir().mkpath(QString::fromStdString(programDir)));
    setenv("PINGTIDE_HOME", programDir.c_str(), 1);
    m_site = std::make_unique<PeerProcess>("vendor_site.py");
    QVERIFY(m_site->Start());
    m_hostile = std::make_unique<PeerProcess>("hostile_server.py");
    QVERIFY(m_hostile->Start());
}

void MainUpgradeTest::newsChangesTheFeedLink_data() {
    QTest::addColumn<QString>("variant");
    QTest::addColumn<QString>("text");    // empty: the link keeps its start-up text and target
    QTest::addColumn<QString>("target");  // "~" stands for the vendor site
    QTest::newRow("marker in a comment") << "comment"
                                         << "Read the news"
                                         << "https://news.example/today";
    QTest::newRow("empty target line") << "notarget"
                                       << "Read the news"
                                       << "~/pingtide.html";
    QTest::newRow("target no web link") << "script"
                                        << "Click me"
                                        << "~/feedcourier.html";
    QTest::newRow("marker in lower case") << "lower"
                                          << ""
                                          << "";
    QTest::newRow("no message page") << "absent"
                                     << ""
                                     << "";
}

void MainUpgradeTest::newsChangesTheFeedLink() {
    QFETCH(QString, variant);
    QFETCH(QString, text);
    QFETCH(QString, target);
    const QString vendor = QString::fromStdString(m_site->BaseUrl()) + QStringLiteral("/news/") + variant;
    QVERIFY(WriteSetting(QStringLiteral("VendorSite"), vendor));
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
    PeerProcess& hang = *m_hostile;
    hang.ForgetLines();
    QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QString::fromStdString(hang.BaseUrl() + "/hang")));
    auto dlg = std::make_unique<TestMainDlg>();
    dlg->Create();
    QVERIFY(!dlg->NewsDone());
    QTRY_VERIFY_WITH_TIMEOUT(!hang.Lines().empty(), 30000);
    // The fetch is still on its way: closing the window does not wait for it
    // to give up, and nothing touches the window afterwards.
    QVERIFY(!dlg->NewsDone());
    const std::shared_ptr<BackgroundTask> news = dlg->m_news;
    QElapsedTimer clock;
    clock.start();
    dlg.reset();
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    // Closing told the fetch to give up and did not wait for it to end (the
    // bound above): the fetch ends on its own afterwards. Whether it has
    // ended already by now is a race with its thread, so it is not asked.
    QVERIFY(news->cancel);
    QTRY_VERIFY_WITH_TIMEOUT(news->done, 60000);
    // Whatever the fetch handed to the window thread: deliver it now, with
    // the window gone.
    QCoreApplication::sendPostedEvents();
}

// The whole program, as a user runs it: the vendor's site trickles its
// message page without end, and Quit ends the process all the same.
void MainUpgradeTest::quitEndsTheProgramWhileTheSiteTrickles() {
    PeerProcess& trickle = *m_hostile;
    trickle.ForgetLines();
    QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QString::fromStdString(trickle.BaseUrl() + "/trickle")));
    const QString quitFile = QString::fromStdString(m_home.File("quit-now"));
    QFile::remove(quitFile);
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PINGTIDE_TEST_QUIT_CHILD"), quitFile);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(program.waitForStarted());
    // Once the site has the request, the child is told to press Quit.
    QTRY_VERIFY_WITH_TIMEOUT(!trickle.Lines().empty(), 90000);
    QVERIFY(QFile(quitFile).open(QIODevice::WriteOnly));
    QByteArray out;
    QTRY_VERIFY2_WITH_TIMEOUT((out += program.readAllStandardOutput()).contains("QUIT"),
                              program.readAllStandardError().constData(), 90000);
    QElapsedTimer clock;
    clock.start();
    // It may have ended already, while the output was being read.
    QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(60000));
    const qint64 took = clock.elapsed();
    qInfo("The program ended %lld ms after Quit", static_cast<long long>(took));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!trickle.Lines().empty());
    // The fetch alone would have gone on for its full minute.
    QVERIFY2(took < 10000, qPrintable(QString::number(took)));
}

void MainUpgradeTest::upgradeCommandChecksTheVendorSite() {
    const QString vendor = QString::fromStdString(m_site->BaseUrl()) + QStringLiteral("/site/same");
    QVERIFY(WriteSetting(QStringLiteral("VendorSite"), vendor));
    QVERIFY(WriteSetting(QStringLiteral("UpgradeDate"), QString()));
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
    QCOMPARE(boxes.boxes[0].text, QString::fromStdString("You have the most recent version v" +
                                                         pingtide::test::VersionText() + "\nNo upgrade is available."));
    // The dialog is gone once the command returns: the check was stamped.
    QVERIFY(!ReadSetting(QStringLiteral("UpgradeDate")).isEmpty());
}

// The child of quitEndsTheProgramWhileTheSiteTrickles: the program's own
// start, and a click on Quit once the news fetch is under way (the test
// makes the file quitFile then).
static int RunQuitChild(int argc, char** argv, const QString& quitFile) {
    CPingtideApp app(argc, argv);
    auto* poll = new QTimer(&app);
    QObject::connect(poll, &QTimer::timeout, &app, [poll, quitFile] {
        if (!QFile::exists(quitFile)) return;
        poll->stop();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* main = qobject_cast<CMainDlg*>(w); main && main->isVisible()) {
                std::fputs("QUIT\n", stdout);
                std::fflush(stdout);
                main->Item<QAbstractButton>(CMainDlg::IDC_QUIT)->click();
                return;
            }
        }
        std::_Exit(3);
    });
    poll->start(20);
    return app.InitInstance();
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsSet("PINGTIDE_TEST_QUIT_CHILD"))
        return RunQuitChild(argc, argv, qEnvironmentVariable("PINGTIDE_TEST_QUIT_CHILD"));
    QApplication app(argc, argv);
    MainUpgradeTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "mainupgrade_test.moc"
