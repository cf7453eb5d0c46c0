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
#include "TestEnvironment.h"
#include "gui/app/CMainDlg.h"
#include "gui/engines/CManageSitesDlg.h"
#include "gui/platform/Settings.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::PeerProcess;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::WriteFileBytes;

// Drives the real main window by clicks against a throwaway program directory, then checks the
// list file byte for byte. The set-up must run first, because it creates that directory and names
// it in the environment before a window is created. The test seeds the file, edits it through the
// modal dialog and compares the result after the dialog has closed.
class MainEnginesTest : public QObject {
    Q_OBJECT

    pingtide::test::TestEnvironment m_home;
    std::string m_programDir;
    pingtide::test::ClosedPort m_noSite;

private slots:
    void initTestCase() {
        m_programDir = m_home.File("program");
        QVERIFY(QDir().mkpath(QString::fromStdString(m_programDir)));
        setenv("PINGTIDE_HOME", m_programDir.c_str(), 1);
        // The news fetch at start-up goes nowhere but loopback.
        QVERIFY(m_noSite.Port() > 0);
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QString::fromStdString(m_noSite.BaseUrl())));
    }

    void editEnginesOpensTheProgramDirectoryList() {
        WriteFileBytes(m_programDir + "/pingsites.txt", "http://a.example/\r\nhttp://b.example/\r\n");
        pingtide::test::ShellRecorder shell;
        CMainDlg dlg;
        dlg.Create();

        QStringList shown;
        std::string dir;
        // The click on Edit Engines returns only after the dialog closes, so this work is queued
        // beforehand and runs inside the dialog's own event loop.
        QTimer::singleShot(0, &dlg, [&] {
            auto* sites = qobject_cast<CManageSitesDlg*>(QApplication::activeModalWidget());
            // A failure here leaves only the lambda; the test body goes on, and the comparison of
            // dir then fails on an empty string.
            QVERIFY(sites != nullptr);
            dir = sites->ProgramDir();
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
