// The main window on its own: start-up, the blog list, Remove, the blog
// limit, Help, About, Quit and the resize rules.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

#include <signal.h>
#include <sys/resource.h>

#include "CliProcess.h"
#include "LayerHooks.h"
#include "MainWindow.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "core/app/BlogList.h"
#include "gui/blogs/CAddBlogDlg.h"
#include "gui/app/CMainDlg.h"
#include "gui/platform/MainResources.h"
#include "core/app/ProgramDir.h"
#include "gui/controls/CAboutDlg.h"
#include "gui/controls/CHyperLink.h"
#include "gui/controls/CSplashDlg.h"
#include "gui/platform/Settings.h"
#include "WhenShown.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MainWindow;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::OpenFileRecorder;
using pingtide::test::ShellRecorder;
using pingtide::test::TempDir;
using pingtide::test::TestEnvironment;
using pingtide::test::WhenShown;

namespace {

// The fixture goes in as raw bytes under the list's own file name, so a title that is not UTF-8
// reaches the program unchanged. Call it before the MainWindow is made, since the tests expect the
// rows to be there as soon as the window is.
void CopyFixture(const std::string& name, const std::string& dir) {
    pingtide::test::WriteFileBytes(JoinPath(dir, kBlogListFile),
                                   pingtide::test::ReadFileBytes(JoinPath(pingtide::test::FixturesDir(), name)));
}

// Reads from the folder rather than the window, so a test can compare what is on disk with what is
// shown.
std::vector<BlogEntry> StoredBlogs(const std::string& dir) { return LoadBlogs(dir); }

// While it lives, no file of this process grows past one byte, as on a full
// disk: every list write fails. (Folder permissions would not do: the tests
// may run as root.)
class FullDisk {
public:
    // The old limit is read first because the new one reuses its hard part. SIGXFSZ is ignored
    // before the limit drops: its default action ends the process, while an ignored signal lets
    // the write fail with EFBIG. That is the "File too large" which the failed-save test expects
    // in the box.
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);  // a failed write, not a killed process
        // Only the soft limit goes down to 1. A process without privileges may raise its soft
        // limit as far as the hard one but can't raise the hard one again, so lowering both would
        // leave the limit in force for every later test.
        const rlimit tiny{1, m_old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // Undoes the constructor in reverse: the limit is lifted before the old signal handler
    // returns, so the default action is never paired with the tiny limit. As a destructor it also
    // runs when a failed check returns early from a test.
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the limit and the handler when it died, while the first object was
    // still meant to hold them.
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
};

}  // namespace

// QTest runs the private slots as tests, in the order they are declared. A slot named like another
// with _data added fills a table first, and its partner then runs once for each row, fetching the
// columns with QFETCH. Each test makes its own TempDir and window, so list files don't carry over,
// but stored settings do.
class MainDlgTest : public QObject {
    Q_OBJECT
private:
    // Lives as long as the test object, so it is set up before initTestCase() and outlasts every
    // window. Settings written by one test are still there for the next, since init() removes only
    // the geometry file.
    TestEnvironment m_home;

private slots:
    // Runs once, before the first test. The setting has to be stored before a window opens,
    // because the feed link's address is built from it. The test that deletes the settings file
    // writes this value again for the same reason.
    void initTestCase() {
        // The vendor's site is a closed port on this machine: nothing leaves it.
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QStringLiteral("http://127.0.0.1:9")));
    }

    // Each window starts at its created size and place, whatever the one
    // before was left at.
    void init() { QFile::remove(GeometryFilePath()); }

    void startUpFillsTheListFromTheFile() {
        TempDir dir;
        CopyFixture("mainwindow_blogs.dat", dir.Path());
        MainWindow w(dir.Path());
        QCOMPARE(w.dlg->ProgramDir(), dir.Path());
        QCOMPARE(w.dlg->windowTitle(), QStringLiteral("Pingtide"));
        QCOMPARE(w.List()->columnCount(), 2);
        QCOMPARE(w.List()->headerItem()->text(0), QStringLiteral("Blog URL"));
        QCOMPARE(w.List()->headerItem()->text(1), QStringLiteral("Blog Title"));
        QCOMPARE(w.List()->columnWidth(0), 200);
        QVERIFY(w.List()->columnWidth(1) >= 400);  // at least; it reaches the list's edge
        QCOMPARE(w.List()->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(w.List()->selectionMode(), QAbstractItemView::SingleSelection);
        // The extra parentheses keep the commas of the brace list from being taken as separate
        // arguments of the macro.
        QCOMPARE(w.Column(0),
                 (QStringList{"http://alpha.example/", "https://beta.example/blog/", "http://gamma.example:8080/"}));
        QCOMPARE(w.Column(1).at(0), QStringLiteral("Alpha Blog"));
        // An older line that is not UTF-8 reads as Windows-1252.
        QCOMPARE(w.Column(1).at(1), QStringLiteral("Caf\u00e9 Beta"));
        QCOMPARE(w.Column(1).at(2), QStringLiteral("Gamma & Co"));

        QVERIFY(w.dlg->GetDlgItem(CMainDlg::IDC_UPGRADE)->isVisible());
        QVERIFY(w.Enabled(CMainDlg::IDC_UPGRADE));
        QCOMPARE(w.dlg->FeedLink()->GetURL(), QStringLiteral("http://127.0.0.1:9/feedcourier.html"));
        QCOMPARE(w.dlg->FeedLink()->text(), QStringLiteral("Submit your RSS feeds with Feedcourier"));
        QVERIFY(!w.dlg->windowIcon().isNull());
        QVERIFY(w.dlg->Splash());
        QVERIFY(w.dlg->Splash()->isVisible());
        // The only check here that waits: QTRY keeps handling events, so the splash can hide by
        // itself, and fails if it is still visible after 15 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!w.dlg->Splash()->isVisible(), 15000);
    }

    // The folder starts empty, so whatever is found in it afterwards was made by opening the
    // window. The commands are enabled even with no blogs in the list.
    void firstStartMakesTheProgramFiles() {
        TempDir dir;
        MainWindow w(dir.Path());
        QCOMPARE(w.List()->topLevelItemCount(), 0);
        // The id is the failure message, since all passes share one line and would otherwise look
        // alike in the log.
        for (int id : {CMainDlg::IDC_PINGALL, CMainDlg::IDC_ADD, CMainDlg::IDC_REMOVE, CMainDlg::IDC_EDITENGINES,
                       CMainDlg::IDC_IMPORT, CMainDlg::IDC_HELP, CMainDlg::IDC_QUIT})
            QVERIFY2(w.Enabled(id), qPrintable(QString::number(id)));
        QVERIFY(pingtide::test::FileExists(JoinPath(dir.Path(), kBlogListFile)));
        QVERIFY(!LoadPingSites(dir.Path()).empty());
        // The result pages' picture is copied in; the help page is opened
        // where it is installed and never copied into the user's data.
        QFile ours(MainResourcePath(kGlobeGraphicFile));
        QVERIFY(ours.open(QIODevice::ReadOnly));
        QCOMPARE(QByteArray::fromStdString(pingtide::test::ReadFileBytes(JoinPath(dir.Path(), kGlobeGraphicFile))),
                 ours.readAll());
        QVERIFY(!pingtide::test::FileExists(JoinPath(dir.Path(), kHelpFile)));
    }

    void ownPictureIsKeptCompiledInFilesAreRenewed() {
        TempDir dir;
        // The picture is put there before the install step runs and differs from the built-in one,
        // so an overwrite would show in the comparison.
        pingtide::test::WriteFileBytes(JoinPath(dir.Path(), kGlobeGraphicFile), "the user's own picture");
        CMainDlg::InstallProgramFiles(dir.Path());
        QCOMPARE(pingtide::test::ReadFileBytes(JoinPath(dir.Path(), kGlobeGraphicFile)),
                 std::string("the user's own picture"));

        // Without an installed help page, ours is written to a folder of the
        // cache (made when missing) and renewed when it differs.
        const std::string cache = JoinPath(dir.Path(), "cache/pingtide");
        const std::string page = JoinPath(cache, kHelpFile);
        // This call must create the folder, as the test never makes cache/pingtide itself. The
        // last argument is true in both calls: the first covers a missing page, the second a page
        // with other contents.
        QVERIFY(InstallResourceFile(cache, kHelpFile, true));
        QVERIFY(pingtide::test::ReadFileBytes(page).find("Adding your blogs") != std::string::npos);
        pingtide::test::WriteFileBytes(page, "an old help page");
        QVERIFY(InstallResourceFile(cache, kHelpFile, true));
        QVERIFY(pingtide::test::ReadFileBytes(page).find("Adding your blogs") != std::string::npos);
    }

    // The selection stays at the same index, where the next blog has moved up, or goes to the new
    // last row. Removing row 0 or 1 of three leaves 0 or 1 selected; removing row 2 leaves two
    // rows, so row 1 is selected.
    void removeRow_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<int>("selectedAfter");
        QTest::newRow("first") << 0 << QStringList{"https://beta.example/blog/", "http://gamma.example:8080/"} << 0;
        QTest::newRow("middle") << 1 << QStringList{"http://alpha.example/", "http://gamma.example:8080/"} << 1;
        QTest::newRow("last") << 2 << QStringList{"http://alpha.example/", "https://beta.example/blog/"} << 1;
    }

    void removeRow() {
        QFETCH(int, row);
        QFETCH(QStringList, left);
        QFETCH(int, selectedAfter);
        TempDir dir;
        CopyFixture("mainwindow_blogs.dat", dir.Path());
        // Taken before the window opens, so the expected result comes from the fixture and not
        // from anything the window wrote.
        const std::vector<BlogEntry> before = StoredBlogs(dir.Path());
        MainWindow w(dir.Path());
        MessageBoxRecorder boxes;
        w.List()->setCurrentItem(w.List()->topLevelItem(row));
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_REMOVE), Qt::LeftButton);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(w.Column(0), left);
        QCOMPARE(w.SelectedRow(), selectedAfter);

        // The file holds the other blogs with their titles, byte for byte
        // (the Latin-1 title included).
        std::vector<BlogEntry> expected = before;
        // For row 1 this drops beta and leaves alpha and gamma in their old order, which the file
        // must match.
        expected.erase(expected.begin() + row);
        const std::vector<BlogEntry> after = StoredBlogs(dir.Path());
        // A failed QCOMPARE returns from the test, so the loop below never indexes past the end of
        // the shorter list.
        QCOMPARE(after.size(), expected.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            QCOMPARE(after[i].url, expected[i].url);
            QCOMPARE(after[i].title, expected[i].title);
        }
    }

    // Two ways of having nothing selected: rows that exist but are not chosen, and an empty list.
    void removeWithoutSelection_data() {
        QTest::addColumn<bool>("withBlogs");
        QTest::newRow("rows, none selected") << true;
        QTest::newRow("no rows") << false;
    }

    void removeWithoutSelection() {
        QFETCH(bool, withBlogs);
        TempDir dir;
        if (withBlogs) CopyFixture("mainwindow_blogs.dat", dir.Path());
        MainWindow w(dir.Path());
        // This clears the selection but not the current item, so Remove must go by what is
        // selected and not by where the keyboard cursor happens to be.
        w.List()->clearSelection();
        // Read only after the window is made, because start-up itself creates a missing list file.
        // Read earlier, the "no rows" case would have no file to compare with.
        const std::string fileBefore = pingtide::test::ReadFileBytes(JoinPath(dir.Path(), kBlogListFile));
        MessageBoxRecorder boxes;
        w.dlg->OnRemove();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Please select a blog URL to remove."));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        QCOMPARE(w.List()->topLevelItemCount(), withBlogs ? 3 : 0);
        QCOMPARE(pingtide::test::ReadFileBytes(JoinPath(dir.Path(), kBlogListFile)), fileBefore);
    }

    // Add, Remove and Import whose save fails: the window names the file in
    // an error box, and the list file and the window keep every blog.
    void failedSaveIsReportedAndLosesNothing_data() {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("before");  // what the box says ahead of the reason
        QTest::newRow("add") << int(CMainDlg::IDC_ADD) << QString();
        QTest::newRow("remove") << int(CMainDlg::IDC_REMOVE) << QString();
        // Import puts its own count ahead of the reason. It is 0 although the import file holds
        // one new blog, because that blog was never saved.
        QTest::newRow("import") << int(CMainDlg::IDC_IMPORT) << QStringLiteral("Imported 0 blogs.\n\n");
    }
    // All that has to be written, the fixture, the import file and the window's own start-up
    // files, is in place before FullDisk takes effect. Only the command under test meets the
    // limit.
    void failedSaveIsReportedAndLosesNothing() {
        QFETCH(int, command);
        QFETCH(QString, before);
        TempDir dir;
        CopyFixture("mainwindow_blogs.dat", dir.Path());
        const std::string listPath = JoinPath(dir.Path(), kBlogListFile);
        const std::string fileBefore = pingtide::test::ReadFileBytes(listPath);
        const std::string importPath = JoinPath(dir.Path(), "import.opml");
        // One blog whose URL is not in the fixture, so Import has something to add and really
        // tries to save.
        pingtide::test::WriteFileBytes(importPath,
                                       "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head/><body>\n"
                                       "<outline text=\"New\" htmlUrl=\"http://new.example/blog\"/>\n"
                                       "</body></opml>\n");
        MainWindow w(dir.Path());
        const QStringList shown = w.Column(0);
        QCOMPARE(shown.size(), 3);
        w.List()->setCurrentItem(w.List()->topLevelItem(1));
        OpenFileRecorder files(QString::fromStdString(importPath));
        // Set up before the command is sent, because Add shows a dialog that has to be filled in
        // while DispatchCommand() is still running. For Remove and Import there is no such dialog,
        // and the callback does nothing. With the window as its context object, the timer can't
        // fire once the window is gone.
        QTimer::singleShot(0, w.dlg.get(), [&] {
            if (auto* add = w.dlg->findChild<CAddBlogDlg*>()) {
                add->SetDlgItemText(CAddBlogDlg::IDC_URL, QStringLiteral("http://new.example/blog"));
                add->SetDlgItemText(CAddBlogDlg::IDC_TITLE, QStringLiteral("New"));
                add->Item<QPushButton>(IDOK)->click();
            }
        });
        MessageBoxRecorder boxes;
        {
            // The inner scope ends the limit as soon as the command returns. It holds for the
            // whole process, so a test log that goes to a file would be cut off too if the checks
            // ran under it.
            FullDisk full;
            w.dlg->DispatchCommand(command);
        }
        // One box per command, also for Import: its count and the reason for the failure share a
        // text, with a blank line between them.
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        // The box says why.
        QCOMPARE(boxes.boxes[0].text, before + QStringLiteral("The blog list could not be written to ") +
                                          QString::fromStdString(dir.Path()) +
                                          QStringLiteral("/pingexpansion.dat: File too large."));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        QCOMPARE(pingtide::test::ReadFileBytes(listPath), fileBefore);
        QCOMPARE(w.Column(0), shown);
        // No temporary file is left behind (the lock file stays, as always).
        QStringList beside =
            QDir(QString::fromStdString(dir.Path())).entryList({QStringLiteral("pingexpansion.dat.*")}, QDir::Files);
        // The pattern needs a second dot after "dat", so it matches neither the list file nor
        // import.opml. With the lock file taken out, any name still in the list would be a
        // leftover of the failed save.
        beside.removeAll(QStringLiteral("pingexpansion.dat.lock"));
        QCOMPARE(beside, QStringList{});
    }

    // Remove takes the blog out of the file as it stands: a blog another
    // program added since the rows were read stays, and so does a line the
    // window could not have written itself (a space in a URL).
    void removeKeepsWhatAnotherProgramWrote() {
        TempDir dir;
        const std::string listPath = JoinPath(dir.Path(), kBlogListFile);
        // The file is written as raw lines, a URL and then its title, each ending in CR LF. The
        // second blog has a space inside its URL and one at the end of both lines; these must
        // survive a rewrite.
        pingtide::test::WriteFileBytes(listPath,
                                       "http://alpha.example/\r\nAlpha\r\nhttp://odd line.example/ \r\n"
                                       "Odd \r\nhttp://gamma.example/\r\nGamma\r\n");
        MainWindow w(dir.Path());
        QCOMPARE(w.Column(0).size(), 3);
        const pingtide::test::CliRun added =
            pingtide::test::RunCliProcess({"blogs", "add", "http://cli.example/", "From the CLI"});
        // Checked first, so that a CLI which failed to add is not mistaken for a Remove that lost
        // the new blog.
        QCOMPARE(added.code, 0);
        // No event was handled since: the rows are those read before the CLI wrote.
        QCOMPARE(w.Column(0).size(), 3);
        MessageBoxRecorder boxes;
        w.List()->setCurrentItem(w.List()->topLevelItem(0));
        w.dlg->DispatchCommand(CMainDlg::IDC_REMOVE);
        QVERIFY(boxes.boxes.empty());
        // Only alpha's two lines are gone. The odd blog keeps its trailing spaces, and the CLI's
        // blog stays at the end, though the window did not show it when Remove was sent.
        QCOMPARE(pingtide::test::ReadFileBytes(listPath),
                 std::string("http://odd line.example/ \r\nOdd \r\nhttp://gamma.example/\r\nGamma\r\n"
                             "http://cli.example/\r\nFrom the CLI\r\n"));
        QCOMPARE(w.Column(0),
                 (QStringList{"http://odd line.example/ ", "http://gamma.example/", "http://cli.example/"}));
        QCOMPARE(w.SelectedRow(), 0);

        // A blog another program removed meanwhile: nothing to write, no box.
        QVERIFY(RemoveBlogs(dir.Path(), "http://gamma.example/") == 1);
        // Row 1 is still gamma here: the window shows the odd line, gamma and the CLI's blog, as
        // no events were handled since the file changed. The stale row must go even though the
        // file no longer holds that blog.
        w.List()->setCurrentItem(w.List()->topLevelItem(1));
        w.dlg->DispatchCommand(CMainDlg::IDC_REMOVE);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(w.Column(0), (QStringList{"http://odd line.example/ ", "http://cli.example/"}));
    }

    // The rows follow the file when another program changes it, and the
    // selected blog stays selected.
    void listFollowsTheFile() {
        TempDir dir;
        CopyFixture("mainwindow_blogs.dat", dir.Path());
        MainWindow w(dir.Path());
        w.List()->setCurrentItem(w.List()->topLevelItem(1));
        // The selection is followed by URL, not by row number: once alpha is removed, beta moves
        // from row 1 to row 0 and must still be the selected blog.
        const QString selected = w.List()->topLevelItem(1)->text(0);

        QCOMPARE(pingtide::test::RunCliProcess({"blogs", "add", "http://cli.example/", "From the CLI"}).code, 0);
        // Waiting here also runs the event loop, without which the window could not notice the
        // change. The counts go from 3 to 4, down to 3 and up to 4 again.
        QTRY_COMPARE_WITH_TIMEOUT(w.Column(0).size(), 4, 10000);
        QCOMPARE(w.Column(0).last(), QStringLiteral("http://cli.example/"));
        QCOMPARE(w.Column(1).last(), QStringLiteral("From the CLI"));
        QCOMPARE(w.List()->topLevelItem(w.SelectedRow())->text(0), selected);

        // A save by rename replaces the file; the window still follows it.
        QCOMPARE(pingtide::test::RunCliProcess({"blogs", "remove", "http://alpha.example/"}).code, 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.Column(0).size(), 3, 10000);
        QCOMPARE(w.List()->topLevelItem(w.SelectedRow())->text(0), selected);
        // A change made after the file was replaced: a watch that had stayed with the old file
        // would miss this one.
        QCOMPARE(pingtide::test::RunCliProcess({"blogs", "add", "http://second.example/", "Second"}).code, 0);
        QTRY_COMPARE_WITH_TIMEOUT(w.Column(0).size(), 4, 10000);
        QCOMPARE(w.Column(0).last(), QStringLiteral("http://second.example/"));
    }

    // Starts one blog below the limit of 500, where Add is still enabled, and crosses it while the
    // window is open.
    void blogLimitDisablesAddForGood() {
        TempDir dir;
        std::vector<BlogEntry> blogs;
        for (int i = 0; i < 499; ++i)
            blogs.push_back({"http://blog" + std::to_string(i) + ".example/", "Blog " + std::to_string(i)});
        QVERIFY(SaveBlogs(dir.Path(), blogs));
        MainWindow w(dir.Path());
        QCOMPARE(w.List()->topLevelItemCount(), 499);
        QVERIFY(w.Enabled(CMainDlg::IDC_ADD));

        // Numbering starts at 0, so blog499 is the 500th. This call writes only the file; the
        // explicit refresh then brings the rows up to date without waiting for the window to
        // notice.
        QVERIFY(AppendBlog(dir.Path(), "http://blog499.example/", "Blog 499"));
        w.dlg->RefreshBlogList();
        QCOMPARE(w.List()->topLevelItemCount(), 500);
        QVERIFY(!w.Enabled(CMainDlg::IDC_ADD));

        // Nothing enables it again: not a Remove, not the end of a run.
        w.List()->setCurrentItem(w.List()->topLevelItem(0));
        // Back at 499 rows, a count at which Add was enabled when the window opened. That it stays
        // disabled shows the window remembers having reached the limit.
        w.dlg->OnRemove();
        QCOMPARE(w.List()->topLevelItemCount(), 499);
        w.dlg->RefreshBlogList();
        QVERIFY(!w.Enabled(CMainDlg::IDC_ADD));
        // The end of a run enables the list commands again, as Ping All shows below, but must
        // leave Add out once the limit was reached.
        w.dlg->SetRunInProgress(true);
        w.dlg->SetRunInProgress(false);
        QVERIFY(!w.Enabled(CMainDlg::IDC_ADD));
        QVERIFY(w.Enabled(CMainDlg::IDC_PINGALL));
    }

    void moreThanTheLimitAreAllShown() {
        TempDir dir;
        std::vector<BlogEntry> blogs;
        // Three more than the limit: it stops further adding but must not cut off blogs that are
        // already in the file.
        for (int i = 0; i < 503; ++i) blogs.push_back({"http://b" + std::to_string(i) + ".example/", "T"});
        QVERIFY(SaveBlogs(dir.Path(), blogs));
        MainWindow w(dir.Path());
        QCOMPARE(w.List()->topLevelItemCount(), 503);
        QVERIFY(!w.Enabled(CMainDlg::IDC_ADD));
    }

    void runInProgressDisablesListCommands() {
        TempDir dir;
        MainWindow w(dir.Path());
        // The commands that must be off during a run. Help and Quit are not among them and are
        // checked separately. The list is empty, so the blog limit has no say in whether Add comes
        // back.
        const QList<int> guarded{CMainDlg::IDC_PINGALL, CMainDlg::IDC_ADD, CMainDlg::IDC_REMOVE,
                                 CMainDlg::IDC_EDITENGINES, CMainDlg::IDC_IMPORT};
        w.dlg->SetRunInProgress(true);
        QVERIFY(w.dlg->IsRunInProgress());
        for (int id : guarded) QVERIFY2(!w.Enabled(id), qPrintable(QString::number(id)));
        QVERIFY(w.Enabled(CMainDlg::IDC_HELP));
        QVERIFY(w.Enabled(CMainDlg::IDC_QUIT));
        w.dlg->SetRunInProgress(false);
        for (int id : guarded) QVERIFY2(w.Enabled(id), qPrintable(QString::number(id)));
    }

    // The box shows the stored setting; only "1" ticks it, and opening the
    // window writes nothing.
    void newsOnlyBoxShowsItsSetting_data() {
        QTest::addColumn<QString>("stored");  // null: the setting is not there
        QTest::addColumn<bool>("ticked");
        QTest::newRow("not there") << QString() << false;
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("empty") << QStringLiteral("") << false;
        QTest::newRow("yes") << QStringLiteral("yes") << false;
    }
    void newsOnlyBoxShowsItsSetting() {
        QFETCH(QString, stored);
        QFETCH(bool, ticked);
        const QString key = QString::fromLatin1(CMainDlg::kOnlyBlogsWithNewsKey);
        // Null and empty are different cases here: only the "not there" row has a null string. An
        // empty one is written as a setting like any other.
        if (stored.isNull()) {
            // Deleting the whole file is how the key is made absent, and it takes VendorSite with
            // it. That is written back at once, for this window and for the tests that follow.
            QVERIFY(QFile::remove(SettingsFilePath()));
            QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QStringLiteral("http://127.0.0.1:9")));
        } else {
            QVERIFY(WriteSetting(key, stored));
        }
        TempDir dir;
        MainWindow w(dir.Path());
        auto* box = w.dlg->Item<QCheckBox>(CMainDlg::IDC_NEWSONLY);
        QVERIFY(box && box->isVisible() && box->isEnabled());
        QCOMPARE(box->text(), QStringLiteral("Only blogs with &news"));
        QCOMPARE(box->isChecked(), ticked);
        QCOMPARE(w.dlg->OnlyBlogsWithNews(), ticked);
        QCOMPARE(ReadSetting(key), stored);
    }

    // A click writes the setting at once; the next window shows it.
    void newsOnlyBoxIsKeptForTheNextStart() {
        const QString key = QString::fromLatin1(CMainDlg::kOnlyBlogsWithNewsKey);
        // A known start for the loop: the first pass expects an unticked box, and the second
        // starts from the "1" that the first one left.
        QVERIFY(WriteSetting(key, QStringLiteral("0")));
        TempDir dir;
        for (const bool tick : {true, false}) {
            {
                // This window is gone before the next one opens, so the second can know the tick
                // only from the stored setting.
                MainWindow w(dir.Path());
                auto* box = w.dlg->Item<QCheckBox>(CMainDlg::IDC_NEWSONLY);
                QCOMPARE(box->isChecked(), !tick);
                QTest::mouseClick(box, Qt::LeftButton);
                QCOMPARE(box->isChecked(), tick);
                QCOMPARE(w.dlg->OnlyBlogsWithNews(), tick);
                QCOMPARE(ReadSetting(key), tick ? QStringLiteral("1") : QStringLiteral("0"));
            }
            MainWindow again(dir.Path());
            QCOMPARE(again.dlg->Item<QCheckBox>(CMainDlg::IDC_NEWSONLY)->isChecked(), tick);
            QCOMPARE(again.dlg->OnlyBlogsWithNews(), tick);
        }
    }

    // A setting that cannot be written costs the next start the tick, not
    // this window, and is not said (as with the program's other settings).
    void newsOnlyTickOutlivesAFailedWrite() {
        // The old value "0" is stored while writing still works, so it can be told from the "1"
        // that the click fails to store.
        const QString key = QString::fromLatin1(CMainDlg::kOnlyBlogsWithNewsKey);
        QVERIFY(WriteSetting(key, QStringLiteral("0")));
        TempDir dir;
        {
            MainWindow w(dir.Path());
            MessageBoxRecorder boxes;
            auto* box = w.dlg->Item<QCheckBox>(CMainDlg::IDC_NEWSONLY);
            {
                FullDisk full;
                // Proves that settings really can't be written now; otherwise the click might be
                // saved and the test would not cover a failed write.
                QVERIFY(!WriteSetting(QStringLiteral("Probe"), QStringLiteral("1")));
                QTest::mouseClick(box, Qt::LeftButton);
            }
            QVERIFY(box->isChecked());
            QVERIFY(w.dlg->OnlyBlogsWithNews());
            QVERIFY(boxes.boxes.empty());
            QCOMPARE(ReadSetting(key), QStringLiteral("0"));
        }
        // A new window goes by the file, which still says "0", so the tick is lost there.
        MainWindow again(dir.Path());
        QVERIFY(!again.dlg->OnlyBlogsWithNews());
    }

    void helpOpensOurPage() {
        TempDir dir;
        MainWindow w(dir.Path());
        ShellRecorder shell;
        MessageBoxRecorder boxes;
        QTest::mouseClick(w.dlg->Item<QPushButton>(CMainDlg::IDC_HELP), Qt::LeftButton);
        QCOMPARE(shell.opened.size(), std::size_t(1));
        const QUrl url = shell.opened[0];
        QVERIFY(url.isLocalFile());
        // The installed page: here the build tree's share/pingtide.
        QCOMPARE(url.toLocalFile(), QString::fromStdString(FindSharedFile(kHelpFile)));
        // The comparison above takes its expected path from the same lookup, so this makes sure
        // the lookup found a page at all.
        QVERIFY(!FindSharedFile(kHelpFile).empty());
        const std::string page = pingtide::test::ReadFileBytes(url.toLocalFile().toStdString());
        for (const char* topic : {"Adding your blogs", "search engines", "Pinging", "Reading the results"})
            QVERIFY2(page.find(topic) != std::string::npos, topic);
        QVERIFY(boxes.boxes.empty());
    }

    void lastColumnFillsTheListAsTheWindowResizes() {
        TempDir dir;
        CopyFixture("mainwindow_blogs.dat", dir.Path());
        MainWindow w(dir.Path());
        QTreeWidget* list = w.List();
        // True when the two columns together are exactly as wide as the visible area, with neither
        // a gap at the right nor anything to scroll to.
        auto fills = [list] { return list->columnWidth(0) + list->columnWidth(1) == list->viewport()->width(); };
        const QSize size = w.dlg->size();
        w.dlg->resize(size + QSize(300, 40));
        // The widths may settle only after resize() returns, so the check is repeated while events
        // are handled.
        QTRY_VERIFY(fills());
        QCOMPARE(list->columnWidth(0), 200);
        // The row's highlight is the row: every column of it is selected.
        list->setCurrentItem(list->topLevelItem(1));
        // One row of two columns gives two selected indexes.
        QCOMPARE(list->selectionModel()->selectedIndexes().size(), 2);
        QVERIFY(list->allColumnsShowFocus());

        // A wider first column takes its room from the last.
        list->setColumnWidth(0, 260);
        // With a visible width of W, the last column must come down to W - 260.
        QTRY_VERIFY(fills());

        // Below the widths the window started with, the columns keep them
        // and the list scrolls sideways.
        w.dlg->resize(w.dlg->minimumSize());
        list->setColumnWidth(0, 50);
        QTRY_COMPARE(list->columnWidth(0), 200);
        // 600 is the sum of the starting widths, 200 and 400. How wide the list is at the window's
        // minimum size decides the case: below 600 the last column stays at 400 and the list
        // scrolls, otherwise it fills the rest.
        if (list->viewport()->width() < 600) QTRY_COMPARE(list->columnWidth(1), 400);
        else QTRY_VERIFY(fills());
    }

    void keysDoWhatTheirButtonsDo() {
        TempDir dir;
        CopyFixture("mainwindow_blogs.dat", dir.Path());
        MainWindow w(dir.Path());
        // Keys go to the active window: the splash's time is over.
        w.dlg->Splash()->hide();
        w.dlg->activateWindow();
        // Activation may come later than the call, and shortcuts work only in the active window,
        // so no key is sent before this holds.
        QTRY_COMPARE(QApplication::activeWindow(), w.dlg.get());
        ShellRecorder shell;
        MessageBoxRecorder boxes;

        // Delete on the list removes the selected blog, from the file too.
        w.List()->setFocus();
        w.List()->setCurrentItem(w.List()->topLevelItem(1));
        QTest::keyClick(w.List(), Qt::Key_Delete);
        QCOMPARE(w.Column(0), (QStringList{"http://alpha.example/", "http://gamma.example:8080/"}));
        QCOMPARE(StoredBlogs(dir.Path()).size(), std::size_t(2));
        QCOMPARE(StoredBlogs(dir.Path())[1].url, std::string("http://gamma.example:8080/"));

        // Delete with the focus elsewhere removes nothing.
        w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL)->setFocus();
        // A blog is still selected after the removal above, so it is the focus, not a missing
        // selection, that keeps Delete from acting.
        QTest::keyClick(w.dlg->GetDlgItem(CMainDlg::IDC_PINGALL), Qt::Key_Delete);
        QCOMPARE(w.List()->topLevelItemCount(), 2);

        // F1 opens the help page.
        QTest::keyClick(w.List(), Qt::Key_F1);
        QCOMPARE(shell.opened.size(), std::size_t(1));
        QCOMPARE(shell.opened[0].toLocalFile(), QString::fromStdString(FindSharedFile(kHelpFile)));
        QVERIFY(boxes.boxes.empty());

        // While a run is in progress Delete does nothing, as Remove is disabled.
        w.dlg->SetRunInProgress(true);
        QTest::keyClick(w.List(), Qt::Key_Delete);
        QCOMPARE(w.List()->topLevelItemCount(), 2);
        w.dlg->SetRunInProgress(false);

        // Ctrl+Q quits as the Quit button does.
        QTest::keyClick(w.List(), Qt::Key_Q, Qt::ControlModifier);
        QTRY_VERIFY(!w.dlg->isVisible());
        QCOMPARE(StoredBlogs(dir.Path()).size(), std::size_t(2));
    }

    void windowMenuOffersAbout() {
        TempDir dir;
        MainWindow w(dir.Path());
        // The caller owns the menu that CreateWindowMenu() returns.
        std::unique_ptr<QMenu> menu(w.dlg->CreateWindowMenu());
        const QList<QAction*> actions = menu->actions();
        QCOMPARE(actions.size(), 2);
        QVERIFY(actions[0]->isSeparator());
        QCOMPARE(actions[1]->text(), QStringLiteral("&About Pingtide..."));
        // The entry carries the command id as its data, the same id that is passed to
        // OnSysCommand() below.
        QCOMPARE(actions[1]->data().toInt(), CMainDlg::IDM_ABOUTBOX);

        QString shownTitle;
        // Registered before the command, as the box has to be closed from inside while it is open.
        // The title is copied out for the check afterwards; if no box came up, it would stay empty
        // and the check would fail.
        WhenShown<CAboutDlg>([&shownTitle](CAboutDlg* about) {
            shownTitle = about->windowTitle();
            about->OnOK();
        });
        w.dlg->OnSysCommand(CMainDlg::IDM_ABOUTBOX);
        QCOMPARE(shownTitle, QStringLiteral("About Pingtide"));
    }

    void quitEscapeAndCloseBoxEndTheWindow_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("Quit button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }

    // Makes CMainDlg directly, because the subject is what DoModal() returns. The folder is passed
    // through PINGTIDE_HOME, which must be set before the dialog is constructed.
    void quitEscapeAndCloseBoxEndTheWindow() {
        QFETCH(int, how);
        TempDir dir;
        CopyFixture("mainwindow_blogs.dat", dir.Path());
        const std::string fileBefore = pingtide::test::ReadFileBytes(JoinPath(dir.Path(), kBlogListFile));
        qputenv("PINGTIDE_HOME", QByteArray::fromStdString(dir.Path()));
        CMainDlg dlg;
        bool seen = false;
        // DoModal() returns only when the window ends, so the action that ends it is registered
        // first and carried out once the window is shown.
        WhenShown<CMainDlg>([how, &seen](CMainDlg* main) {
            seen = true;
            if (how == 0) QTest::mouseClick(main->Item<QPushButton>(CMainDlg::IDC_QUIT), Qt::LeftButton);
            else if (how == 1) QTest::keyClick(main, Qt::Key_Escape);
            else main->close();
        });
        // All three ways give IDOK, Escape and the close box included.
        QCOMPARE(dlg.DoModal(), IDOK);
        QVERIFY(seen);
        QCOMPARE(pingtide::test::ReadFileBytes(JoinPath(dir.Path(), kBlogListFile)), fileBefore);
    }

    void resizeRulesKeepTheLayout() {
        TempDir dir;
        MainWindow w(dir.Path());
        // Positions are relative to the parent widget, so they don't change if the window as a
        // whole is moved.
        auto geo = [&w](int id) { return w.dlg->GetDlgItem(id)->geometry(); };
        const QList<int> ids{CMainDlg::IDC_GROUP,   CMainDlg::IDC_INTRO,       CMainDlg::IDC_BLOGLIST,
                             CMainDlg::IDC_ADD,     CMainDlg::IDC_REMOVE,      CMainDlg::IDC_PINGALL,
                             CMainDlg::IDC_IMPORT,  CMainDlg::IDC_EDITENGINES, CMainDlg::IDC_UPGRADE,
                             CMainDlg::IDC_QUIT,    CMainDlg::IDC_HELP,        CMainDlg::IDC_FEEDLINK,
                             CMainDlg::IDC_NEWSONLY};
        QMap<int, QRect> before;
        for (int id : ids) before[id] = geo(id);
        const QSize size = w.dlg->size();
        w.dlg->resize(size + QSize(120, 80));
        // The new size may arrive late. Positions read before then would be compared with the
        // wrong growth.
        QTRY_COMPARE(w.dlg->size(), size + QSize(120, 80));

        // How far a control's left, top, width and height must move when the window grows by 120
        // by 80.
        struct Expect {
            int id, dx, dy, dw, dh;
        };
        // 0, 0, 120, 80 stretches with the window; 0, 0, 120, 0 only widens; 0, 80, 0, 0 keeps its
        // distance to the bottom left; 120, 80, 0, 0 keeps it to the bottom right. A control added
        // to this table must also be in ids, or its old position would read as an empty rectangle.
        const Expect expects[] = {
            {CMainDlg::IDC_GROUP, 0, 0, 120, 80},  {CMainDlg::IDC_BLOGLIST, 0, 0, 120, 80},
            {CMainDlg::IDC_INTRO, 0, 0, 120, 0},   {CMainDlg::IDC_ADD, 0, 80, 0, 0},
            {CMainDlg::IDC_REMOVE, 0, 80, 0, 0},   {CMainDlg::IDC_PINGALL, 0, 80, 0, 0},
            {CMainDlg::IDC_IMPORT, 0, 80, 0, 0},   {CMainDlg::IDC_EDITENGINES, 0, 80, 0, 0},
            {CMainDlg::IDC_UPGRADE, 0, 80, 0, 0},  {CMainDlg::IDC_QUIT, 120, 80, 0, 0},
            {CMainDlg::IDC_HELP, 120, 80, 0, 0},   {CMainDlg::IDC_FEEDLINK, 120, 80, 0, 0},
            {CMainDlg::IDC_NEWSONLY, 0, 80, 0, 0},
        };
        for (const Expect& e : expects) {
            const QRect was = before[e.id], now = geo(e.id);
            const QString what = QString::number(e.id);
            QCOMPARE(now.x() - was.x(), e.dx);
            QCOMPARE(now.y() - was.y(), e.dy);
            QVERIFY2(now.width() - was.width() == e.dw, qPrintable(what));
            QVERIFY2(now.height() - was.height() == e.dh, qPrintable(what));
        }
    }
};

// Makes a main() that creates the QApplication before the test object, which the widgets need. The
// moc include after it is required because the Q_OBJECT class is defined in a source file, not a
// header.
QTEST_MAIN(MainDlgTest)
#include "maindlg_test.moc"
