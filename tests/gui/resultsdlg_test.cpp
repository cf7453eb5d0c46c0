// The results window on its own: the page list read from submitok, the page
// shown, Next and Previous, OK deleting and Escape keeping.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>
#include <QTreeWidget>

#include "PeerProcess.h"
#include "gui/app/CMainDlg.h"
#include "gui/platform/MainResources.h"
#include "core/app/ProgramDir.h"
#include "gui/controls/CLinkLabel.h"
#include "gui/ping/CResultsDlg.h"
#include "core/ping/ResultPages.h"
#include "gui/platform/DialogIds.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::TempDir;

namespace {

// The parts that go into one page's file name. The counter is the page's place in the run and
// decides its row in the list.
struct Page {
    std::string blogHost;
    int counter;
    std::string engineHost;
};

// Writes the pages as a run would, and returns their paths.
QStringList WritePages(const std::string& dir, const std::vector<Page>& pages) {
    // mkpath creates missing parents and also succeeds when the folder exists, so a test may call
    // this on a bare directory.
    QDir().mkpath(QString::fromStdString(JoinPath(dir, kResultFolder)));
    QStringList paths;
    for (const Page& p : pages) {
        const std::string path =
            JoinPath(JoinPath(dir, kResultFolder), ResultPageName(p.blogHost, p.counter, p.engineHost));
        // The engine host is part of the reply text, so a test can tell from the browser's text
        // which page is shown.
        PingVerdict verdict{PingOutcome::Accepted, "Thanks from " + p.engineHost};
        // The first failed write gives an empty list, so callers check the size or isEmpty before
        // they rely on the pages.
        if (!WriteResultPage(path, p.engineHost, "http://" + p.blogHost + "/", verdict)) return {};
        paths << QString::fromStdString(path);
    }
    // The paths keep the order of the input and not that of the counters, which matters to a test
    // that compares them with rows.
    return paths;
}

// The control is used without a null check, so the id must belong to the dialog's template.
bool Enabled(const CResultsDlg& dlg, int id) { return dlg.GetDlgItem(id)->isEnabled(); }

}  // namespace

// Each test has its own temporary program directory. Pages are written to its result folder before
// the window is built, so the window finds them as it would after a run. Create fills the list and
// shows the first page, if there is one. The tests then move through the rows and compare the
// list, the label, the browser and the buttons, which must agree with each other.
class ResultsDlgTest : public QObject {
    Q_OBJECT
private slots:
    void templateAndColumns() {
        TempDir dir;
        CResultsDlg dlg(dir.Path());
        // No result folder exists in this directory, so Create must also work when there is
        // nothing to read.
        dlg.Create(nullptr);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Blog Submission Complete!"));
        QTreeWidget* list = dlg.PageList();
        QCOMPARE(list->columnCount(), 3);
        QCOMPARE(list->headerItem()->text(0), QStringLiteral("Web URL"));
        QCOMPARE(list->headerItem()->text(1), QStringLiteral("Search Engine"));
        QCOMPARE(list->headerItem()->text(2), QStringLiteral("Local File"));
        QCOMPARE(list->columnWidth(0), 336);
        QCOMPARE(list->columnWidth(1), 180);
        QCOMPARE(list->columnWidth(2), 336);
        QVERIFY(dlg.EngineLabel()->IsBold());
        QVERIFY(dlg.Browser());
        QCOMPARE(dlg.GetDlgItemText(1), QStringLiteral("&OK"));
        dlg.DestroyWindow();
    }

    void onePageDisablesBothButtons() {
        TempDir dir;
        QVERIFY(!WritePages(dir.Path(), {{"blog.example", 1, "rpc.example"}}).isEmpty());
        CResultsDlg dlg(dir.Path());
        dlg.Create(nullptr);
        QCOMPARE(dlg.PageList()->topLevelItemCount(), 1);
        // Row 0 is selected by Create itself, without any input from the test, and its page is
        // already loaded.
        QCOMPARE(dlg.GetSelectedRow(), 0);
        // With a single row there is nothing before or after it, so neither button has anywhere to
        // go.
        QVERIFY(!Enabled(dlg, CResultsDlg::IDC_PREVIOUS));
        QVERIFY(!Enabled(dlg, CResultsDlg::IDC_NEXT));
        QCOMPARE(dlg.EngineLabel()->text(), QStringLiteral("rpc.example"));
        QVERIFY(dlg.Browser()->toPlainText().contains(QStringLiteral("Thanks from rpc.example")));
        dlg.DestroyWindow();
    }

    void rowsShowDecodedHostsInRunOrder() {
        TempDir dir;
        // Counters of several digits, a port in the engine host, a host with
        // the separator in it: the columns still show the hosts as written.
        const QStringList paths = WritePages(
            dir.Path(),
            {{"a.example", 12, "rpc.example:8080"}, {"b.example", 2, "ping.example"}, {"odd____host", 3, "x.example"}});
        QCOMPARE(paths.size(), 3);
        // Not a result page: not listed.
        QFile stray(QString::fromStdString(JoinPath(JoinPath(dir.Path(), kResultFolder), "notes.HTML")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();

        CResultsDlg dlg(dir.Path());
        dlg.Create(nullptr);
        QTreeWidget* list = dlg.PageList();
        QCOMPARE(list->topLevelItemCount(), 3);
        const QStringList web{"b.example", "odd____host", "a.example"};
        const QStringList engines{"ping.example", "x.example", "rpc.example:8080"};
        // Counters 2, 3 and 12 belong to the inputs at index 1, 2 and 0, so the paths are picked
        // in that order.
        const QStringList files{paths[1], paths[2], paths[0]};
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(list->topLevelItem(row)->text(0), web[row]);
            QCOMPARE(list->topLevelItem(row)->text(1), engines[row]);
            QCOMPARE(list->topLevelItem(row)->text(2), files[row]);
        }
        dlg.DestroyWindow();
    }

    void nextAndPreviousWalkThePages() {
        TempDir dir;
        QCOMPARE(WritePages(dir.Path(), {{"blog.example", 1, "one.example"},
                                         {"blog.example", 2, "two.example"},
                                         {"blog.example", 3, "three.example"}})
                     .size(),
                 3);
        CResultsDlg dlg(dir.Path());
        dlg.Create(nullptr);
        // Puts the row, the two button states and the engine label in one string, so each step
        // checks that they changed together. "0 0 1 one.example" means row 0, Previous off, Next
        // on.
        auto state = [&] {
            return QStringLiteral("%1 %2 %3 %4")
                .arg(dlg.GetSelectedRow())
                .arg(Enabled(dlg, CResultsDlg::IDC_PREVIOUS))
                .arg(Enabled(dlg, CResultsDlg::IDC_NEXT))
                .arg(dlg.EngineLabel()->text());
        };
        QCOMPARE(state(), QStringLiteral("0 0 1 one.example"));
        // A real mouse click checks that the button is connected. The later steps call the
        // handlers directly, because a disabled button would ignore a click at either end of the
        // list.
        QTest::mouseClick(dlg.Item<QPushButton>(CResultsDlg::IDC_NEXT), Qt::LeftButton);
        QCOMPARE(state(), QStringLiteral("1 1 1 two.example"));
        QVERIFY(dlg.Browser()->toPlainText().contains(QStringLiteral("Thanks from two.example")));
        dlg.OnNext();
        QCOMPARE(state(), QStringLiteral("2 1 0 three.example"));
        // The handler has to check the end of the list itself and can't depend on its button being
        // disabled.
        dlg.OnNext();  // on the last row: nothing
        QCOMPARE(state(), QStringLiteral("2 1 0 three.example"));
        dlg.OnPrevious();
        QCOMPARE(state(), QStringLiteral("1 1 1 two.example"));
        dlg.OnPrevious();
        QCOMPARE(state(), QStringLiteral("0 0 1 one.example"));
        dlg.OnPrevious();  // on row 0: nothing
        QCOMPARE(state(), QStringLiteral("0 0 1 one.example"));

        // Selecting a row in the list shows it and sets the buttons.
        dlg.PageList()->setCurrentItem(dlg.PageList()->topLevelItem(2));
        QCOMPARE(state(), QStringLiteral("2 1 0 three.example"));
        QVERIFY(dlg.Browser()->toPlainText().contains(QStringLiteral("Thanks from three.example")));

        // No row selected: both buttons enabled; Previous shows row 0, Next row 1.
        dlg.PageList()->clearSelection();
        QCOMPARE(dlg.GetSelectedRow(), -1);
        QVERIFY(Enabled(dlg, CResultsDlg::IDC_PREVIOUS));
        QVERIFY(Enabled(dlg, CResultsDlg::IDC_NEXT));
        dlg.OnPrevious();
        QCOMPARE(state(), QStringLiteral("0 0 1 one.example"));
        dlg.PageList()->clearSelection();
        // Without a selection the walk counts from row 0, so Next goes to row 1. Adding 1 to the
        // reported -1 would give row 0 instead.
        dlg.OnNext();
        QCOMPARE(state(), QStringLiteral("1 1 1 two.example"));
        dlg.DestroyWindow();
    }

    void noSelectionWithOnePage() {
        TempDir dir;
        QCOMPARE(WritePages(dir.Path(), {{"blog.example", 1, "one.example"}}).size(), 1);
        CResultsDlg dlg(dir.Path());
        dlg.Create(nullptr);
        dlg.PageList()->clearSelection();
        // Counting from row 0, Next would need row 1, which does not exist, so the selection stays
        // empty. Previous has row 0 to show and selects it.
        dlg.OnNext();  // nothing to go to
        QCOMPARE(dlg.GetSelectedRow(), -1);
        dlg.OnPrevious();
        QCOMPARE(dlg.GetSelectedRow(), 0);
        dlg.DestroyWindow();
    }

    void pageShowsOurGlobePicture() {
        TempDir dir;
        // Puts the picture file in the program directory first, since the page only refers to it
        // and does not contain it.
        CMainDlg::InstallProgramFiles(dir.Path());
        QVERIFY(QFile::exists(QString::fromStdString(JoinPath(dir.Path(), kGlobeGraphicFile))));
        const QStringList paths = WritePages(dir.Path(), {{"blog.example", 1, "one.example"}});
        CResultsDlg dlg(dir.Path());
        dlg.Create(nullptr);
        // The page names the picture as "../globegraphic.gif": it resolves to
        // the program directory.
        const QVariant loaded = dlg.Browser()->loadResource(QTextDocument::ImageResource, QUrl("../globegraphic.gif"));
        QVERIFY(loaded.isValid());
        QFile ours(MainResourcePath(kGlobeGraphicFile));
        QVERIFY(ours.open(QIODevice::ReadOnly));
        // Comparing the bytes with the bundled resource shows that the file was both installed and
        // found unchanged.
        QCOMPARE(loaded.toByteArray(), ours.readAll());
        QVERIFY(paths.size() == 1);
        dlg.DestroyWindow();
    }

    // A run of the blogs with news says how many had news, in a line above
    // the list beside its heading; any other run leaves that line empty.
    void newsCountShowsAboveTheList() {
        TempDir dir;
        QVERIFY(!WritePages(dir.Path(), {{"blog.example", 1, "rpc.example"}}).isEmpty());
        {
            // This window is never given a count, so it shows that the text is empty by default
            // even when there are pages.
            CResultsDlg plain(dir.Path());
            plain.Create(nullptr);
            QVERIFY(plain.NewsCount().isEmpty());
            plain.DestroyWindow();
        }
        CResultsDlg dlg(dir.Path());
        // The text is set before Create, so the window has to keep it until the label can show it.
        dlg.SetNewsCount(QStringLiteral("12 of 500 blogs have news"));
        dlg.Create(nullptr);
        dlg.show();
        QCOMPARE(dlg.NewsCount(), QStringLiteral("12 of 500 blogs have news"));
        auto* line = dlg.Item<QLabel>(CResultsDlg::IDC_NEWSCOUNT);
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("12 of 500 blogs have news"));
        // The label must be at least as wide as its text in its own font, or the end of the line
        // would be cut off.
        QVERIFY(line->width() >= line->fontMetrics().horizontalAdvance(line->text()));
        // Both rectangles are relative to the dialog, so the comparison means that the line ends
        // above the top edge of the list.
        QVERIFY(line->geometry().bottom() < dlg.PageList()->geometry().top());
        const QLabel* heading = nullptr;
        // The heading is found by its text. Geometry is relative to the parent, so only direct
        // children are searched, which keeps the overlap check below in the dialog's own
        // coordinates.
        for (const QLabel* label : dlg.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
            if (label->text() == QStringLiteral("Select a URL to view results")) heading = label;
        // A changed heading text would leave the pointer null, and this stops the test before it
        // is used.
        QVERIFY(heading);
        QVERIFY(!heading->geometry().intersects(line->geometry()));
        QCOMPARE(dlg.PageList()->topLevelItemCount(), 1);
        dlg.DestroyWindow();
    }

    void emptyFolder() {
        TempDir dir;
        QDir().mkpath(QString::fromStdString(JoinPath(dir.Path(), kResultFolder)));
        CResultsDlg dlg(dir.Path());
        dlg.Create(nullptr);
        QCOMPARE(dlg.PageList()->topLevelItemCount(), 0);
        QVERIFY(!Enabled(dlg, CResultsDlg::IDC_PREVIOUS));
        // With no rows both handlers must do nothing, even though they are called without regard
        // to the buttons.
        dlg.OnNext();
        dlg.OnPrevious();
        QCOMPARE(dlg.GetSelectedRow(), -1);
        // OK removes the result folder even when it holds no pages.
        dlg.OnOK();
        QVERIFY(!QFileInfo::exists(QString::fromStdString(JoinPath(dir.Path(), kResultFolder))));
    }

    void okDeletesAndEscapeKeeps() {
        TempDir dir;
        const std::string folder = JoinPath(dir.Path(), kResultFolder);
        // The failure log lies in the program directory and not in the result folder, so removing
        // that folder would not take it along. OK has to delete it separately.
        const std::string dump = JoinPath(dir.Path(), kFailureLog);
        const QStringList paths =
            WritePages(dir.Path(), {{"blog.example", 1, "one.example"}, {"blog.example", 2, "two.example"}});
        QCOMPARE(paths.size(), 2);
        pingtide::test::WriteFileBytes(dump, "failure\r\n");

        {
            CResultsDlg dlg(dir.Path());
            dlg.Create(nullptr);
            dlg.show();
            // Escape hides the window and then the block destroys the object. The files are
            // checked after both, so neither step may delete anything.
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QVERIFY(!dlg.isVisible());
        }
        for (const QString& path : paths) QVERIFY(QFile::exists(path));
        QVERIFY(pingtide::test::FileExists(dump));

        {
            CResultsDlg dlg(dir.Path());
            dlg.Create(nullptr);
            // The second window lists the same two pages again, which shows that those kept by
            // Escape are still readable.
            QCOMPARE(dlg.PageList()->topLevelItemCount(), 2);
            dlg.show();
            // The click goes through the real button, so this covers its connection as well as the
            // deleting.
            QTest::mouseClick(dlg.Item<QPushButton>(IDOK), Qt::LeftButton);
            QVERIFY(!dlg.isVisible());
        }
        for (const QString& path : paths) QVERIFY(!QFile::exists(path));
        QVERIFY(!QFileInfo::exists(QString::fromStdString(folder)));
        QVERIFY(!pingtide::test::FileExists(dump));
    }
};

// Supplies main and runs the private slots as tests. The moc output is included below because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(ResultsDlgTest)
#include "resultsdlg_test.moc"
