// The main window's Edit Engines command: it opens Manage Sites on the
// program directory, and what Close writes is the list the next run reads.
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QTimer>
#include <QtTest>
#include <cstdlib>
#include <memory>

#include "LayerHooks.h"
#include "PeerProcess.h"
#include "gui/app/CMainDlg.h"
#include "gui/engines/CManageSitesDlg.h"
#include "gui/platform/Settings.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

class MainEnginesTest : public QObject {
    Q_OBJECT

    TempDir m_home;
    std::string m_programDir;
    std::unique_ptr<PeerProcess> m_noSite;

private slots:
    void initTestCase() {
        const std::string home = m_home.Path();
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
        m_programDir = home + "/program";
        QVERIFY(QDir().mkpath(QString::fromStdString(m_programDir)));
        setenv("PINGTIDE_HOME", m_programDir.c_str(), 1);
        // The news fetch at start-up goes nowhere but loopback.
        m_noSite = std::make_unique<PeerProcess>("hostile_server.py", std::vector<std::string>{"--mode", "refused"});
        QVERIFY(m_noSite->Start());
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QString::fromStdString(m_noSite->BaseUrl())));
    }

    void editEnginesOpensTheProgramDirectoryList() {
        WriteFileBytes(m_programDir + "/pingsites.txt", "http://a.example/\r\nhttp://b.example/\r\n");
        pingtide::test::ShellRecorder shell;
        CMainDlg dlg;
        dlg.Create();

        QStringList shown;
        std::string dir;
        QTimer::singleShot(0, &dlg, [&] {
            auto* sites = qobject_cast<CManageSitesDlg*>(QApplication::activeModalWidget());
            QVERIFY(sites != nullptr);
            dir = sites->m_strProgramDir;
            for (int i = 0; i < sites->EngineList()->count(); ++i) shown << sites->EngineList()->item(i)->text();
            sites->EngineList()->setCurrentRow(0);
            sites->Item<QAbstractButton>(CManageSitesDlg::IDC_REMOVE)->click();
            sites->Item<QAbstractButton>(CManageSitesDlg::IDC_CLOSE)->click();
        });
        dlg.Item<QAbstractButton>(CMainDlg::IDC_EDITENGINES)->click();

        QCOMPARE(dir, m_programDir);
        QCOMPARE(shown, (QStringList{"http://a.example/", "http://b.example/"}));
        QCOMPARE(ReadFileBytes(m_programDir + "/pingsites.txt"), std::string("http://b.example/\r\n"));
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }
};

QTEST_MAIN(MainEnginesTest)
#include "mainengines_test.moc"
