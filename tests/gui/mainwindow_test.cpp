// The main window as the desktop sees it: a main window (not a dialog box)
// named after the desktop entry, and it comes back where and as large as the
// user left it.
#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "LayerHooks.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "WhenShown.h"
#include "gui/app/CMainDlg.h"
#include "gui/app/CPingtideApp.h"
#include "gui/platform/Settings.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::WhenShown;

namespace {

struct Shown {
    QPoint pos;
    QSize size;
    QSize outer;  // with the frame
    QSize minimum;
    QRect list;
};

// Runs the main window as the program does (DoModal); when it shows, records
// it, then lets act change it and quits with the Quit button.
Shown RunMainWindow(const std::function<void(CMainDlg*)>& act = {}) {
    Shown shown;
    CMainDlg dlg;
    WhenShown<CMainDlg>([&](CMainDlg* main) {
        shown = {main->pos(), main->size(), main->frameGeometry().size(), main->minimumSize(),
                 main->BlogList()->geometry()};
        if (act) act(main);
        QTest::mouseClick(main->Item<QPushButton>(CMainDlg::IDC_QUIT), Qt::LeftButton);
    });
    const int result = dlg.DoModal();
    if (result != IDOK) qWarning("the main window ended with %d", result);
    return shown;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<pingtide::test::TestEnvironment> m_env;

private slots:
    void init() {
        // Each case starts as a first start: no profile, no lists.
        m_env = std::make_unique<pingtide::test::TestEnvironment>();
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QStringLiteral("http://127.0.0.1:9")));
    }

    void isAMainWindowNamedAfterItsDesktopEntry() {
        CMainDlg dlg;
        QCOMPARE(dlg.windowType(), Qt::Window);
        const Qt::WindowFlags flags = dlg.windowFlags();
        for (Qt::WindowType hint : {Qt::WindowTitleHint, Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                                    Qt::WindowCloseButtonHint})
            QVERIFY2(flags.testFlag(hint), qPrintable(QString::number(hint, 16)));

        // The desktop matches window and entry by the entry's file name.
        QCOMPARE(QGuiApplication::desktopFileName(), QString::fromLatin1(CPingtideApp::kDesktopFileName));
        const QString entry = QString::fromStdString(pingtide::test::FixturesDir()) + "/../../dist/" +
                              QGuiApplication::desktopFileName() + ".desktop";
        QVERIFY2(QFile::exists(entry), qPrintable(entry));
    }

    void comesBackWhereAndAsLargeAsItWasLeft() {
        const Shown first = RunMainWindow([](CMainDlg* main) {
            main->move(40, 30);
            main->resize(main->size() + QSize(50, 70));
        });
        QVERIFY(!first.size.isEmpty());

        const Shown second = RunMainWindow();
        QCOMPARE(second.pos, QPoint(40, 30));
        QCOMPARE(second.size, first.size + QSize(50, 70));
        // The controls follow the size it comes back at; the smallest size is
        // still measured from the created one.
        QCOMPARE(second.list.size(), first.list.size() + QSize(50, 70));
        QCOMPARE(second.minimum, first.minimum);

        // A move alone is remembered too.
        RunMainWindow([](CMainDlg* main) { main->move(15, 25); });
        const Shown third = RunMainWindow();
        QCOMPARE(third.pos, QPoint(15, 25));
        QCOMPARE(third.size, second.size);
    }

    void anOlderProfilesSizeIsUsed() {
        // A profile that holds only the outer size (CX, CY), as written before
        // the place was kept: the window comes up at that size.
        const Shown created = RunMainWindow();
        QFile::remove(GeometryFilePath());
        QVERIFY(WriteGeometryInt(QStringLiteral("138d"), QStringLiteral("CX"), created.outer.width() + 41));
        QVERIFY(WriteGeometryInt(QStringLiteral("138d"), QStringLiteral("CY"), created.outer.height() + 33));
        const Shown later = RunMainWindow();
        QCOMPARE(later.outer, created.outer + QSize(41, 33));
        QCOMPARE(later.size, created.size + QSize(41, 33));
        QCOMPARE(later.list.size(), created.list.size() + QSize(41, 33));
    }

    void aMaximisedWindowComesBackMaximised() {
        RunMainWindow([](CMainDlg* main) { main->showMaximized(); });
        bool maximised = false;
        {
            CMainDlg dlg;
            WhenShown<CMainDlg>([&](CMainDlg* main) {
                maximised = main->isMaximized();
                QTest::mouseClick(main->Item<QPushButton>(CMainDlg::IDC_QUIT), Qt::LeftButton);
            });
            dlg.DoModal();
        }
        QVERIFY(maximised);
    }
};

int main(int argc, char** argv) {
    // The program's own application object, as main.cpp makes it.
    CPingtideApp app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "mainwindow_test.moc"
