// The main window's Add, Edit and Import commands against blog pages on loopback:
// the Add Blog dialog driven while it runs, the open-file dialog answered by
// the layer's hook.
#include <algorithm>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "LayerHooks.h"
#include "MainWindow.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/app/ProgramDir.h"
#include "gui/blogs/CAddBlogDlg.h"
#include "gui/controls/CBusyDlg.h"
#include "gui/app/CMainDlg.h"
#include "gui/controls/CXPButton.h"
#include "gui/engines/CManageSitesDlg.h"
#include "gui/platform/Settings.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::OpenFileRecorder;
using pingtide::test::PeerProcess;
using pingtide::test::TempDir;
using pingtide::test::TestEnvironment;
using pingtide::test::WriteFileBytes;

using Rows = std::vector<std::pair<std::string, std::string>>;
// Lets addColumn and QFETCH carry Rows in a test table. The macro has to stand outside the class
// and before its first use; a row is the URL, then the title.
Q_DECLARE_METATYPE(Rows)

class MainBlogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_home;
    // Serves the blog pages for the whole run and records each request line, which Requests()
    // hands out.
    std::unique_ptr<PeerProcess> m_pages;
    // Kept apart from m_pages so that requests made at start-up cannot slip into the lists the
    // tests compare.
    std::unique_ptr<PeerProcess> m_vendor;
    // Owns the dialog m_main points to. init() makes a new one for each test and cleanup()
    // destroys it.
    std::unique_ptr<pingtide::test::MainWindow> m_window;
    CMainDlg* m_main = nullptr;  // the window's dialog
    // How many of m_pages' recorded lines have been handed out; it only moves in Requests().
    size_t m_seenRequests = 0;

    // Comes without a slash at the end; the tests append paths such as "/plain".
    std::string Base() const { return m_pages->BaseUrl(); }

    // The requests the page server recorded since the last call.
    std::vector<std::string> Requests() {
        const auto lines = m_pages->Lines();
        std::vector<std::string> out(lines.begin() + static_cast<long>(m_seenRequests), lines.end());
        m_seenRequests = lines.size();
        return out;
    }

    // Reads the file anew on each call, so it shows what was saved and not what the window holds.
    Rows FileRows() const {
        Rows rows;
        for (const BlogEntry& blog : LoadBlogs(m_home->Path())) rows.emplace_back(blog.url, blog.title);
        return rows;
    }

    // The counterpart of FileRows() for the list on screen. Comparing both with the same expected
    // rows shows that file and window agree, in order too.
    Rows ViewRows() const {
        Rows rows;
        QTreeWidget* list = m_main->BlogList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(),
                              list->topLevelItem(i)->text(1).toStdString());
        return rows;
    }

    // The feeds and keys, which are kept in a file of their own beside the blog list.
    BlogDataMap StoredData() const { return LoadBlogData(m_home->Path()).blogs; }

    // Runs the Add Blog dialog that command opens, filled by fill, then OK
    // (and Cancel when OK left it open). False when no dialog came.
    bool DriveBlogDialog(const std::function<void()>& command, const std::function<void(CAddBlogDlg&)>& fill) {
        bool driven = false;
        // Queued before command() because command() does not return while the dialog is open: the
        // timer fires inside the dialog's own event loop. Queued afterwards it would come too
        // late.
        QTimer::singleShot(0, m_main, [&] {
            auto* dlg = m_main->findChild<CAddBlogDlg*>();
            // Leaves driven false, so the caller's QVERIFY reports that no dialog was shown.
            if (!dlg || !dlg->isVisible()) return;
            driven = true;
            fill(*dlg);
            // A refused entry keeps the dialog open after this click, while an accepted one closes
            // it.
            dlg->Item<CXPButton>(IDOK)->click();
            // Without this, a dialog that refused its input would stay open and command() would
            // never return.
            if (dlg->isVisible()) dlg->Item<CXPButton>(IDCANCEL)->click();
        });
        command();
        return driven;
    }

    // Compares the URL letter for letter. When no row matches, the selection stays as it was.
    void SelectUrl(const std::string& url) {
        QTreeWidget* list = m_main->BlogList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0).toStdString() == url) list->setCurrentItem(list->topLevelItem(i));
    }

    // Replaces ${URL} by the page server's address.
    std::string WithBase(std::string text) const {
        const std::string key = "${URL}";
        // Searches from the start after each replacement and ends when no key is left, so a text
        // with two keys takes two rounds. This relies on the server's address not containing the
        // key itself.
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), Base());
        return text;
    }

private slots:
    void initTestCase() {
        // Has to exist before a main window is made: init() checks that the window works in this
        // directory.
        m_home = std::make_unique<TestEnvironment>();
        m_pages = std::make_unique<PeerProcess>("web_pages.py");
        QVERIFY(m_pages->Start());
        // The news fetch at start-up goes to a page server of its own.
        m_vendor = std::make_unique<PeerProcess>("web_pages.py");
        QVERIFY(m_vendor->Start());
        // Written before init() opens the first window, since that window reads the setting as it
        // starts.
        QVERIFY(WriteSetting("VendorSite", QString::fromStdString(m_vendor->BaseUrl())));
    }

    void cleanupTestCase() {
        m_pages.reset();
        m_vendor.reset();
        m_home.reset();
    }

    void init() {
        // Every test starts from this one blog, which is why the expected lists below begin with
        // it.
        QVERIFY(SaveBlogs(m_home->Path(), {{"http://first.example/", "First"}}));
        // Drops the feeds and keys an earlier test stored. The result is ignored because the file
        // is often not there.
        std::remove(JoinPath(m_home->Path(), kBlogDataFile).c_str());
        // Made after both files are in place, so the new window shows the fresh list.
        m_window = std::make_unique<pingtide::test::MainWindow>();
        m_main = m_window->dlg.get();
        // Makes sure that the commands under test change the test's files and not those of another
        // directory.
        QCOMPARE(m_main->ProgramDir(), m_home->Path());
        // The result is dropped on purpose: the call moves the mark past requests from earlier
        // tests.
        Requests();
    }

    void cleanup() {
        // The window goes first and the pointer is cleared after it, so no test can reach a dialog
        // that is gone.
        m_window.reset();
        m_main = nullptr;
    }

    void addWithAutoFilledTitle() {
        MessageBoxRecorder boxes;
        bool driven = false;
        QTimer::singleShot(0, m_main, [&] {
            auto* dlg = m_main->findChild<CAddBlogDlg*>();
            QVERIFY(dlg && dlg->isVisible());
            // A failing QVERIFY in here leaves only the lambda, not the test, so this flag tells
            // the test that the dialog was really there.
            driven = true;
            // Only the address is filled in, so OK has to find the title itself. The blog is
            // stored under the address typed, while its title is that of the page the redirect
            // leads to.
            dlg->SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(Base() + "/redirect1"));
            dlg->Item<CXPButton>(IDOK)->click();
        });
        // Goes through the command's id, so the way from the button to the handler is tested as
        // well; other tests call OnAdd() directly.
        m_main->DispatchCommand(CMainDlg::IDC_ADD);
        QVERIFY(driven);
        QVERIFY(boxes.boxes.empty());
        const Rows expected{{"http://first.example/", "First"}, {Base() + "/redirect1", "Plain Title"}};
        QCOMPARE(FileRows(), expected);
        QCOMPARE(ViewRows(), expected);
    }

    // A URL the list holds (letter case or a trailing '/' aside) adds nothing:
    // the window says so and selects that row.
    void addOfABlogInTheListSelectsIt() {
        QVERIFY(SaveBlogs(m_home->Path(), {{"http://first.example/", "First"}, {Base() + "/plain", "Plain"}}));
        // The file was changed behind the window's back, so the view is brought up to date before
        // a row is chosen.
        m_main->RefreshBlogList();
        // Starts on the other row, so that finding "/plain" selected at the end proves that the
        // command moved the selection.
        m_main->BlogList()->setCurrentItem(m_main->BlogList()->topLevelItem(0));
        MessageBoxRecorder boxes;
        QTimer::singleShot(0, m_main, [&] {
            auto* dlg = m_main->findChild<CAddBlogDlg*>();
            QVERIFY(dlg);
            // Differs from the stored address in both letter case and the slash at the end.
            dlg->SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(Base() + "/PLAIN/"));
            // Unlike the stored title, so an overwritten row would show: it must still read
            // "Plain".
            dlg->SetDlgItemText(CAddBlogDlg::IDC_TITLE, "Again");
            dlg->Item<CXPButton>(IDOK)->click();
        });
        m_main->OnAdd();
        const Rows expected{{"http://first.example/", "First"}, {Base() + "/plain", "Plain"}};
        QCOMPARE(FileRows(), expected);
        QCOMPARE(ViewRows(), expected);
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QVERIFY2(boxes.boxes[0].text.contains("already in the list"), qPrintable(boxes.boxes[0].text));
        QCOMPARE(m_main->SelectedUrls(), std::vector<std::string>{Base() + "/plain"});
    }

    void addCancelledWritesNothing() {
        QTimer::singleShot(0, m_main, [&] {
            auto* dlg = m_main->findChild<CAddBlogDlg*>();
            QVERIFY(dlg);
            // Both fields are filled validly, so Cancel alone keeps the blog from being added.
            dlg->SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(Base() + "/plain"));
            dlg->SetDlgItemText(CAddBlogDlg::IDC_TITLE, "Typed");
            dlg->Item<CXPButton>(IDCANCEL)->click();
        });
        m_main->OnAdd();
        const Rows expected{{"http://first.example/", "First"}};
        QCOMPARE(FileRows(), expected);
        QCOMPARE(ViewRows(), expected);
    }

    // Add stores what Auto-Fill found (or what was typed) beside the blog.
    void addStoresFeedAndKey_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("feed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("storedFeed");  // ${URL} for the page server

        QTest::newRow("feed from Auto-Fill, key typed") << "/feed/relative"
                                                        << ""
                                                        << ""
                                                        << "key-0123456789"
                                                        << "${URL}/feed/feed.xml?a=1&copy=2";
        QTest::newRow("feed and key typed") << "/plain"
                                            << "Mine"
                                            << "feeds.example/rss"
                                            << "abcdefgh"
                                            << "http://feeds.example/rss";
        // Nothing to keep means no entry at all, not an entry with empty fields.
        QTest::newRow("neither") << "/plain"
                                 << "Mine"
                                 << ""
                                 << ""
                                 << "";
    }

    void addStoresFeedAndKey() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(QString, feed);
        QFETCH(QString, key);
        QFETCH(QString, storedFeed);
        MessageBoxRecorder boxes;
        const std::string url = Base() + path.toStdString();
        QVERIFY(DriveBlogDialog([&] { m_main->OnAdd(); },
                                [&](CAddBlogDlg& dlg) {
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(url));
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_TITLE, title);
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_FEED, feed);
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY, key);
                                }));
        QVERIFY(boxes.boxes.empty());
        // Checked before row 1 is read, which would be out of range if the blog had not been
        // added.
        QCOMPARE(FileRows().size(), size_t(2));
        QCOMPARE(FileRows()[1].first, url);
        BlogDataMap expected;
        // Comparing the whole map also catches an empty entry left behind for a blog without feed
        // and key.
        if (!storedFeed.isEmpty() || !key.isEmpty())
            expected[url] = BlogData{WithBase(storedFeed.toStdString()), key.toStdString(), ""};
        QCOMPARE(StoredData(), expected);
    }

    // A refused key is said why; the blog is not added and nothing is stored.
    void addWithABadKeyStoresNothing() {
        MessageBoxRecorder boxes;
        QVERIFY(DriveBlogDialog([&] { m_main->OnAdd(); },
                                [&](CAddBlogDlg& dlg) {
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(Base() + "/plain"));
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_TITLE, "T");
                                    // Five characters, three below the minimum that the message
                                    // names.
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY, "short");
                                }));
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString("The IndexNow key is refused: an IndexNow key must be 8 to 128 "
                                              "characters long; this one has 5."));
        // The list and the stored data are checked separately, as they are two files and one could
        // be written without the other.
        QCOMPARE(FileRows(), (Rows{{"http://first.example/", "First"}}));
        QCOMPARE(StoredData(), BlogDataMap{});
    }

    // Edit: the same dialog with the address fixed; the title, feed and key
    // change, the address and the key's location (while there is a key) stay.
    void editChangesTitleFeedAndKey() {
        const std::string url = "http://first.example/";
        // The third value is the key's location. None of the fields read or set in this test shows
        // it, so only the stored data can tell whether it survives the edit.
        QVERIFY(SetBlogData(m_home->Path(), url,
                            {"http://first.example/old.xml", "oldkey-01", "https://first.example/k.txt"}));
        // Edit works on the selected row, so the selection has to be made first.
        SelectUrl(url);
        MessageBoxRecorder boxes;
        // Copied out while the dialog is open and compared after it has closed.
        QString shownUrl;
        bool readOnly = false;
        QVERIFY(DriveBlogDialog([&] { m_main->OnEditBlog(); },
                                [&](CAddBlogDlg& dlg) {
                                    shownUrl = dlg.GetDlgItemText(CAddBlogDlg::IDC_URL);
                                    readOnly = dlg.Item<QLineEdit>(CAddBlogDlg::IDC_URL)->isReadOnly();
                                    // A failed comparison in here ends only the lambda. The
                                    // failure is recorded, and DriveBlogDialog() still presses OK,
                                    // so the command comes to an end.
                                    QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_TITLE), QString("First"));
                                    QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_FEED),
                                             QString("http://first.example/old.xml"));
                                    QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY), QString("oldkey-01"));
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_TITLE, "First, renamed");
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_FEED, "https://feeds.example/first");
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY, "newkey-02");
                                }));
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(shownUrl, QString::fromStdString(url));
        QVERIFY(readOnly);
        QCOMPARE(FileRows(), (Rows{{url, "First, renamed"}}));
        QCOMPARE(ViewRows(), (Rows{{url, "First, renamed"}}));
        // The edited row must still be selected, because the second edit below relies on it.
        QCOMPARE(m_main->SelectedUrls(), std::vector<std::string>{url});
        // The key changed, but its location is still the one stored at the start.
        QCOMPARE(StoredData(),
                 (BlogDataMap{{url, {"https://feeds.example/first", "newkey-02", "https://first.example/k.txt"}}}));

        // Emptied fields take the feed and key away, and the key's location with the key.
        QVERIFY(DriveBlogDialog([&] { m_main->OnEditBlog(); },
                                [&](CAddBlogDlg& dlg) {
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_FEED, "");
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY, "");
                                }));
        QVERIFY(boxes.boxes.empty());
        // With feed and key both gone the blog has no entry left, though it stays in the list
        // under its new title.
        QCOMPARE(StoredData(), BlogDataMap{});
        QCOMPARE(FileRows(), (Rows{{url, "First, renamed"}}));
    }

    // A title line that is not UTF-8 keeps its bytes when only the feed changes.
    void editKeepsAnOlderTitleLine() {
        const std::string url = "http://first.example/";
        QVERIFY(SaveBlogs(m_home->Path(), {{url, "Café"}}));
        // The view still holds the title from init(), so it is read again before the row is
        // selected.
        m_main->RefreshBlogList();
        SelectUrl(url);
        QVERIFY(DriveBlogDialog([&] { m_main->OnEditBlog(); },
                                [&](CAddBlogDlg& dlg) {
                                    QCOMPARE(dlg.GetDlgItemText(CAddBlogDlg::IDC_TITLE), QString::fromUtf8("Café"));
                                    // The title field is left as the dialog filled it, so pressing
                                    // OK must give back the very title that was stored.
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_FEED, "http://first.example/rss");
                                }));
        QCOMPARE(FileRows(), (Rows{{url, "Café"}}));
        QCOMPARE(StoredData(), (BlogDataMap{{url, {"http://first.example/rss", "", ""}}}));
    }

    // A blog removed by another program while its Edit was open changes nothing.
    void editOfABlogRemovedMeanwhile() {
        // A second blog stays behind, so the test can tell one removed row from an emptied list.
        QVERIFY(SaveBlogs(m_home->Path(), {{"http://first.example/", "First"}, {"http://second.example/", "Second"}}));
        m_main->RefreshBlogList();
        SelectUrl("http://first.example/");
        MessageBoxRecorder boxes;
        QVERIFY(DriveBlogDialog([&] { m_main->OnEditBlog(); },
                                [&](CAddBlogDlg& dlg) {
                                    // Rewrites the file after the dialog has opened and before OK,
                                    // which is the moment another program would have to hit.
                                    QVERIFY(SaveBlogs(m_home->Path(), {{"http://second.example/", "Second"}}));
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_TITLE, "Back again?");
                                    // Gives the edit a key to store, so an entry written for the
                                    // vanished blog would show up in StoredData().
                                    dlg.SetDlgItemText(CAddBlogDlg::IDC_INDEXNOW_KEY, "abcdefgh");
                                }));
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString("The blog http://first.example/ is no longer in the list: it was "
                                              "removed while it was being edited. Nothing was changed."));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Error);
        QCOMPARE(FileRows(), (Rows{{"http://second.example/", "Second"}}));
        // The view drops the removed row too, without a separate refresh.
        QCOMPARE(ViewRows(), (Rows{{"http://second.example/", "Second"}}));
        QCOMPARE(StoredData(), BlogDataMap{});
    }

    void editWithoutASelection() {
        m_main->BlogList()->clearSelection();
        MessageBoxRecorder boxes;
        // No timer is queued because no dialog should open; the message is answered by the
        // recorder and the call returns.
        m_main->OnEditBlog();
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString("Please select a blog to edit."));
        QVERIFY(m_main->findChild<CAddBlogDlg*>() == nullptr);
    }

    // The menu over a blog's row has Edit first; elsewhere only the window's entries.
    void editIsInTheRowMenu() {
        // The caller owns the menu that CreateWindowMenu() returns. True asks for the menu over a
        // blog's row, false for the one elsewhere.
        std::unique_ptr<QMenu> row(m_main->CreateWindowMenu(true));
        std::unique_ptr<QMenu> window(m_main->CreateWindowMenu(false));
        const auto entries = [](QMenu* menu) {
            QStringList out;
            for (QAction* action : menu->actions())
                if (!action->isSeparator()) out << action->text();
            return out;
        };
        QCOMPARE(entries(row.get()), (QStringList{CMainDlg::kEditBlogEntry, CMainDlg::kAboutEntry}));
        // The entry carries its command id as data, which ties the menu text to the command it
        // stands for.
        QCOMPARE(row->actions().first()->data().toInt(), CMainDlg::IDM_EDITBLOG);
        QVERIFY(row->actions().first()->isEnabled());
        QCOMPARE(entries(window.get()), (QStringList{CMainDlg::kAboutEntry}));
        m_main->SetRunInProgress(true);
        // A new menu is made after the run has begun, because the first one was made while Edit
        // was still allowed.
        std::unique_ptr<QMenu> busy(m_main->CreateWindowMenu(true));
        QVERIFY(!busy->actions().first()->isEnabled());
        m_main->SetRunInProgress(false);
    }

    // The list's refresh when the file changes and Manage Sites' Close leave
    // every blog's feed and key where they are.
    void feedAndKeySurviveRefreshAndManageSites() {
        const std::string url = "http://first.example/";
        const BlogDataMap stored{{url, {"http://first.example/rss", "abcdefgh", ""}}};
        QVERIFY(SetBlogData(m_home->Path(), url, stored.at(url)));
        // Writes to the file directly and tells the window nothing, so the second row can only
        // appear if the window notices the change itself.
        QVERIFY(AppendBlog(m_home->Path(), "http://other.example/", "Other"));
        // Keeps the event loop running and looks again until both rows are there, for at most 10
        // seconds.
        QTRY_COMPARE_WITH_TIMEOUT(ViewRows().size(), size_t(2), 10000);
        QCOMPARE(StoredData(), stored);

        bool closed = false;
        // Queued first for the same reason as in DriveBlogDialog(): OnEditEngines() returns only
        // when its dialog has closed.
        QTimer::singleShot(0, m_main, [&] {
            auto* sites = m_main->findChild<CManageSitesDlg*>();
            if (!sites) return;
            closed = true;
            sites->Item<QAbstractButton>(CManageSitesDlg::IDC_CLOSE)->click();
        });
        m_main->OnEditEngines();
        QVERIFY(closed);
        QCOMPARE(StoredData(), stored);
        m_main->RefreshBlogList();
        QCOMPARE(StoredData(), stored);
    }

    void import_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("content");
        // Only the rows the import adds; the blog from init() is put in front by the test.
        QTest::addColumn<Rows>("added");
        // The exact requests in order, so a page fetched twice or without need fails the row.
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("told");

        QTest::newRow("text file")
            << "blogs.txt"
            << "${URL}/blog/one\r\nwww.example.com short\r\n\r\n${URL}/blog/one\r\nHTTP://UPPER.EXAMPLE/\r\n"
               "whttp://x.y\r\n"
            << Rows{{"${URL}/blog/one", "Blog one"}, {"whttp://x.y", ""}} << QStringList{"GET /blog/one"}
            << QString("Imported 2 blogs; 1 was already in the list.");
        // Takes an address from a link and one from running text, but not the one of the style
        // sheet.
        QTest::newRow("HTML file")
            << "blogs.html"
            << "<html><head><link rel=\"stylesheet\" href=\"${URL}/style.css\"></head><body>\n"
               "<p>Mine: <a href=\"${URL}/blog/two\">Two</a></p>\n<p>Also ${URL}/plain here.</p>\n</body></html>\n"
            << Rows{{"${URL}/blog/two", "Blog two"}, {"${URL}/plain", "Plain Title"}}
            << QStringList{"GET /blog/two", "GET /plain"} << QString("Imported 2 blogs.");
        // For "a" the title attribute wins over text; "b" has only text. "d" has neither, so its
        // page is the only one fetched. The outline with a feed but no htmlUrl is passed over and
        // not counted.
        QTest::newRow("OPML file")
            << "roll.opml"
            << "<?xml version=\"1.0\"?>\n<opml version=\"2.0\"><head><title>Roll</title></head><body>\n"
               "<outline text=\"Folder\">\n"
               "  <outline text=\"A\" title=\"Given Title\" htmlUrl=\"${URL}/blog/a\" xmlUrl=\"${URL}/a.xml\"/>\n"
               "</outline>\n"
               "<outline text=\"Text Title\" htmlUrl=\"${URL}/blog/b\"/>\n"
               "<outline text=\"Feed only\" xmlUrl=\"${URL}/c.xml\"/>\n"
               "<outline htmlUrl=\"${URL}/blog/d\"/>\n"
               "</body></opml>\n"
            << Rows{{"${URL}/blog/a", "Given Title"}, {"${URL}/blog/b", "Text Title"}, {"${URL}/blog/d", "Blog d"}}
            << QStringList{"GET /blog/d"} << QString("Imported 3 blogs.");
        // Nothing but white space still ends in a summary, with a count of zero.
        QTest::newRow("empty file") << "empty.txt"
                                    << " \r\n\t\r\n"
                                    << Rows{} << QStringList{} << QString("Imported 0 blogs.");
        QTest::newRow("what the list holds") << "again.txt"
                                             << "http://FIRST.example\r\n${URL}/blog/x/\r\n${URL}/blog/x\r\n"
                                             << Rows{{"${URL}/blog/x/", "Blog x/"}} << QStringList{"GET /blog/x/"}
                                             << QString("Imported 1 blog; 2 were already in the list.");
    }

    void import() {
        QFETCH(QString, fileName);
        QFETCH(QString, content);
        QFETCH(Rows, added);
        QFETCH(QStringList, requests);
        QFETCH(QString, told);

        TempDir dir;
        const std::string path = dir.File(fileName.toStdString());
        WriteFileBytes(path, WithBase(content.toStdString()));
        MessageBoxRecorder boxes;
        // Has to be in place before the command runs, as it answers the open-file dialog with this
        // path.
        OpenFileRecorder files(QString::fromStdString(path));
        m_main->DispatchCommand(CMainDlg::IDC_IMPORT);

        // Checked before the first request is read below.
        QCOMPARE(files.requests.size(), size_t(1));
        const OpenFileRequest& asked = files.requests[0];
        QCOMPARE(asked.owner, static_cast<QWidget*>(m_main));
        QCOMPARE(asked.initialName, QString("MyBlogs"));
        QCOMPARE(asked.defaultExtension, QString("txt"));
        QCOMPARE(asked.filters,
                 (QStringList{"TXT Files (*.txt)", "HTML Files (*.html)", "All Files (*)", "OPML Files (*.opml)"}));

        Rows expected{{"http://first.example/", "First"}};
        // New blogs follow the old one in the order they were found. Only the URLs hold the
        // placeholder, so the titles are used as they are.
        for (const auto& [url, title] : added) expected.emplace_back(WithBase(url), title);
        QCOMPARE(FileRows(), expected);
        QCOMPARE(ViewRows(), expected);
        std::vector<std::string> expectedRequests;
        for (const auto& r : requests) expectedRequests.push_back(r.toStdString());
        QCOMPARE(Requests(), expectedRequests);
        // The summary comes once the Importing window has gone.
        QCOMPARE(boxes.boxes.size(), size_t(1));
        QCOMPARE(boxes.boxes[0].text, told);
        auto* importing = m_main->findChild<CBusyDlg*>();
        // The window may still exist as a child of the main window, but it must no longer be
        // shown.
        QVERIFY(importing == nullptr || !importing->isVisible());
        QVERIFY(!m_main->IsRunInProgress());
    }

    void importCancelledInFileDialog() {
        OpenFileRecorder files(QString{});
        m_main->OnImport();
        QCOMPARE(files.requests.size(), size_t(1));
        QCOMPARE(FileRows(), (Rows{{"http://first.example/", "First"}}));
        // Without a chosen file the import does not begin, so no Importing window is made either.
        QVERIFY(m_main->findChild<CBusyDlg*>() == nullptr);
    }

    // While a slow page is read the commands that change the lists are
    // disabled; Cancel keeps the word in hand and reads no further word.
    void cancelDuringSlowDownload() {
        TempDir dir;
        const std::string path = dir.File("slow.txt");
        // The second address shows whether Cancel really stops: its page must never be requested.
        WriteFileBytes(path, Base() + "/slow\n" + Base() + "/plain\n");
        OpenFileRecorder files(QString::fromStdString(path));
        MessageBoxRecorder boxes;
        QString label;
        // Filled while the import runs and checked after it, keyed by the control's id.
        std::map<int, bool> enabledDuring;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* importing = m_main->findChild<CBusyDlg*>();
            // The timer goes on firing after Cancel; a label that is already set makes those later
            // ticks do nothing.
            if (!label.isEmpty() || !importing || !importing->Label().startsWith("Locating title for ")) return;
            // Cancel once the page has the request, so what was asked is known.
            const auto lines = m_pages->Lines();
            // Searches only past the mark, since earlier tests' lines stay in the list. Requests()
            // would not do here: it would move the mark, and the comparison at the end would find
            // nothing.
            if (std::find(lines.begin() + static_cast<long>(m_seenRequests), lines.end(), "GET /slow") == lines.end())
                return;
            label = importing->Label();
            QVERIFY(importing->isVisible());
            for (int id : {CMainDlg::IDC_ADD, CMainDlg::IDC_IMPORT, CMainDlg::IDC_PINGALL, CMainDlg::IDC_REMOVE,
                           CMainDlg::IDC_EDITENGINES})
                enabledDuring[id] = m_main->GetDlgItem(id)->isEnabled();
            // Pressed only after the states have been read, because ending the import enables the
            // controls again.
            importing->Item<CXPButton>(IDCANCEL)->click();
        });
        // Started before OnImport(), which returns only when the import is over; the ticks arrive
        // while it waits for the page.
        poll.start(5);
        m_main->OnImport();
        poll.stop();

        QCOMPARE(label, QString::fromStdString("Locating title for " + Base() + "/slow"));
        // All five controls must have been looked at; with an empty map the loop below would pass
        // without testing anything.
        QCOMPARE(enabledDuring.size(), size_t(5));
        for (const auto& [id, enabled] : enabledDuring) {
            QVERIFY2(!enabled, qPrintable(QString::number(id)));
            // The same control has to be usable again once the import has ended.
            QVERIFY(m_main->GetDlgItem(id)->isEnabled());
        }
        // The address in hand when Cancel came is kept, with an empty title because its page was
        // not read to the end.
        const Rows expected{{"http://first.example/", "First"}, {Base() + "/slow", ""}};
        QCOMPARE(FileRows(), expected);
        QCOMPARE(ViewRows(), expected);
        QCOMPARE(Requests(), std::vector<std::string>{"GET /slow"});
        QCOMPARE(boxes.boxes.size(), size_t(1));
        // The cancelled import still gives its summary, and the address it kept counts as
        // imported.
        QCOMPARE(boxes.boxes[0].text, QString("Imported 1 blog."));
    }

    // Quit while an import reads a slow page cancels the import as Cancel
    // does, and the window closes once the import has ended.
    void quitDuringImportCancelsItAndCloses() {
        TempDir dir;
        const std::string path = dir.File("slow.txt");
        WriteFileBytes(path, Base() + "/slow\n" + Base() + "/plain\n");
        OpenFileRecorder files(QString::fromStdString(path));
        bool quitPressed = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* importing = m_main->findChild<CBusyDlg*>();
            // Presses Quit only once, and only when a title is being looked up, so the import is
            // known to be under way.
            if (quitPressed || !importing || !importing->Label().startsWith("Locating title for ")) return;
            quitPressed = true;
            m_main->Item<QAbstractButton>(CMainDlg::IDC_QUIT)->click();
        });
        poll.start(5);
        QElapsedTimer clock;
        // Started right before the import, so the time measured is the import's and not that of
        // the set-up.
        clock.start();
        m_main->OnImport();
        poll.stop();

        QVERIFY(quitPressed);
        // By the time OnImport() has returned the window must already be closed; nothing further
        // is pressed or waited for.
        QVERIFY(!m_main->isVisible());
        // Cancelled: the slow page was cut short long before it ends (60 s).
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        // Quit leaves the same result as Cancel: the address in hand is saved without a title and
        // the next one is not read.
        QCOMPARE(FileRows(), (Rows{{"http://first.example/", "First"}, {Base() + "/slow", ""}}));
        QCOMPARE(Requests(), std::vector<std::string>{"GET /slow"});
        QVERIFY(!m_main->IsRunInProgress());
    }
};

QTEST_MAIN(MainBlogsTest)
#include "mainblogs_test.moc"
