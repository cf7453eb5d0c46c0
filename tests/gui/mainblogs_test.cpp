// The main window's Add and Import commands against blog pages on loopback:
// the Add Blog dialog driven while it runs, the open-file dialog answered by
// the layer's hook.
#include <algorithm>
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "LayerHooks.h"
#include "MainWindow.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "core/app/BlogList.h"
#include "gui/blogs/CAddBlogDlg.h"
#include "gui/controls/CBusyDlg.h"
#include "gui/app/CMainDlg.h"
#include "gui/controls/CXPButton.h"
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
Q_DECLARE_METATYPE(Rows)

class MainBlogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_home;
    std::unique_ptr<PeerProcess> m_pages;
    std::unique_ptr<PeerProcess> m_vendor;
    std::unique_ptr<pingtide::test::MainWindow> m_window;
    CMainDlg* m_main = nullptr;  // the window's dialog
    size_t m_seenRequests = 0;

    std::string Base() const { return m_pages->BaseUrl(); }

    // The requests the page server recorded since the last call.
    std::vector<std::string> Requests() {
        const auto lines = m_pages->Lines();
        std::vector<std::string> out(lines.begin() + static_cast<long>(m_seenRequests), lines.end());
        m_seenRequests = lines.size();
        return out;
    }

    Rows FileRows() const {
        Rows rows;
        for (const BlogEntry& blog : LoadBlogs(m_home->Path())) rows.emplace_back(blog.url, blog.title);
        return rows;
    }

    Rows ViewRows() const {
        Rows rows;
        QTreeWidget* list = m_main->BlogList();
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0).toStdString(),
                              list->topLevelItem(i)->text(1).toStdString());
        return rows;
    }

    // Replaces ${URL} by the page server's address.
    std::string WithBase(std::string text) const {
        const std::string key = "${URL}";
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), Base());
        return text;
    }

private slots:
    void initTestCase() {
        m_home = std::make_unique<TestEnvironment>();
        m_pages = std::make_unique<PeerProcess>("web_pages.py");
        QVERIFY(m_pages->Start());
        // The news fetch at start-up goes to a page server of its own.
        m_vendor = std::make_unique<PeerProcess>("web_pages.py");
        QVERIFY(m_vendor->Start());
        QVERIFY(WriteSetting("VendorSite", QString::fromStdString(m_vendor->BaseUrl())));
    }

    void cleanupTestCase() {
        m_pages.reset();
        m_vendor.reset();
        m_home.reset();
    }

    void init() {
        QVERIFY(SaveBlogs(m_home->Path(), {{"http://first.example/", "First"}}));
        m_window = std::make_unique<pingtide::test::MainWindow>();
        m_main = m_window->dlg.get();
        QCOMPARE(m_main->ProgramDir(), m_home->Path());
        Requests();
    }

    void cleanup() {
        m_window.reset();
        m_main = nullptr;
    }

    void addWithAutoFilledTitle() {
        MessageBoxRecorder boxes;
        bool driven = false;
        QTimer::singleShot(0, m_main, [&] {
            auto* dlg = m_main->findChild<CAddBlogDlg*>();
            QVERIFY(dlg && dlg->isVisible());
            driven = true;
            dlg->SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(Base() + "/redirect1"));
            dlg->Item<CXPButton>(IDOK)->click();
        });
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
        m_main->RefreshBlogList();
        m_main->BlogList()->setCurrentItem(m_main->BlogList()->topLevelItem(0));
        MessageBoxRecorder boxes;
        QTimer::singleShot(0, m_main, [&] {
            auto* dlg = m_main->findChild<CAddBlogDlg*>();
            QVERIFY(dlg);
            dlg->SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(Base() + "/PLAIN/"));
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
            dlg->SetDlgItemText(CAddBlogDlg::IDC_URL, QString::fromStdString(Base() + "/plain"));
            dlg->SetDlgItemText(CAddBlogDlg::IDC_TITLE, "Typed");
            dlg->Item<CXPButton>(IDCANCEL)->click();
        });
        m_main->OnAdd();
        const Rows expected{{"http://first.example/", "First"}};
        QCOMPARE(FileRows(), expected);
        QCOMPARE(ViewRows(), expected);
    }

    void import_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("content");
        QTest::addColumn<Rows>("added");
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("told");

        QTest::newRow("text file")
            << "blogs.txt"
            << "${URL}/blog/one\r\nwww.example.com short\r\n\r\n${URL}/blog/one\r\nHTTP://UPPER.EXAMPLE/\r\n"
               "whttp://x.y\r\n"
            << Rows{{"${URL}/blog/one", "Blog one"}, {"whttp://x.y", ""}} << QStringList{"GET /blog/one"}
            << QString("Imported 2 blogs; 1 was already in the list.");
        QTest::newRow("HTML file")
            << "blogs.html"
            << "<html><head><link rel=\"stylesheet\" href=\"${URL}/style.css\"></head><body>\n"
               "<p>Mine: <a href=\"${URL}/blog/two\">Two</a></p>\n<p>Also ${URL}/plain here.</p>\n</body></html>\n"
            << Rows{{"${URL}/blog/two", "Blog two"}, {"${URL}/plain", "Plain Title"}}
            << QStringList{"GET /blog/two", "GET /plain"} << QString("Imported 2 blogs.");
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
        OpenFileRecorder files(QString::fromStdString(path));
        m_main->DispatchCommand(CMainDlg::IDC_IMPORT);

        QCOMPARE(files.requests.size(), size_t(1));
        const OpenFileRequest& asked = files.requests[0];
        QCOMPARE(asked.owner, static_cast<QWidget*>(m_main));
        QCOMPARE(asked.initialName, QString("MyBlogs"));
        QCOMPARE(asked.defaultExtension, QString("txt"));
        QCOMPARE(asked.filters,
                 (QStringList{"TXT Files (*.txt)", "HTML Files (*.html)", "All Files (*)", "OPML Files (*.opml)"}));

        Rows expected{{"http://first.example/", "First"}};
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
        QVERIFY(importing == nullptr || !importing->isVisible());
        QVERIFY(!m_main->IsRunInProgress());
    }

    void importCancelledInFileDialog() {
        OpenFileRecorder files(QString{});
        m_main->OnImport();
        QCOMPARE(files.requests.size(), size_t(1));
        QCOMPARE(FileRows(), (Rows{{"http://first.example/", "First"}}));
        QVERIFY(m_main->findChild<CBusyDlg*>() == nullptr);
    }

    // While a slow page is read the commands that change the lists are
    // disabled; Cancel keeps the word in hand and reads no further word.
    void cancelDuringSlowDownload() {
        TempDir dir;
        const std::string path = dir.File("slow.txt");
        WriteFileBytes(path, Base() + "/slow\n" + Base() + "/plain\n");
        OpenFileRecorder files(QString::fromStdString(path));
        MessageBoxRecorder boxes;
        QString label;
        std::map<int, bool> enabledDuring;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* importing = m_main->findChild<CBusyDlg*>();
            if (!label.isEmpty() || !importing || !importing->Label().startsWith("Locating title for ")) return;
            // Cancel once the page has the request, so what was asked is known.
            const auto lines = m_pages->Lines();
            if (std::find(lines.begin() + static_cast<long>(m_seenRequests), lines.end(), "GET /slow") == lines.end())
                return;
            label = importing->Label();
            QVERIFY(importing->isVisible());
            for (int id : {CMainDlg::IDC_ADD, CMainDlg::IDC_IMPORT, CMainDlg::IDC_PINGALL, CMainDlg::IDC_REMOVE,
                           CMainDlg::IDC_EDITENGINES})
                enabledDuring[id] = m_main->GetDlgItem(id)->isEnabled();
            importing->Item<CXPButton>(IDCANCEL)->click();
        });
        poll.start(5);
        m_main->OnImport();
        poll.stop();

        QCOMPARE(label, QString::fromStdString("Locating title for " + Base() + "/slow"));
        QCOMPARE(enabledDuring.size(), size_t(5));
        for (const auto& [id, enabled] : enabledDuring) {
            QVERIFY2(!enabled, qPrintable(QString::number(id)));
            QVERIFY(m_main->GetDlgItem(id)->isEnabled());
        }
        const Rows expected{{"http://first.example/", "First"}, {Base() + "/slow", ""}};
        QCOMPARE(FileRows(), expected);
        QCOMPARE(ViewRows(), expected);
        QCOMPARE(Requests(), std::vector<std::string>{"GET /slow"});
        QCOMPARE(boxes.boxes.size(), size_t(1));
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
            if (quitPressed || !importing || !importing->Label().startsWith("Locating title for ")) return;
            quitPressed = true;
            m_main->Item<QAbstractButton>(CMainDlg::IDC_QUIT)->click();
        });
        poll.start(5);
        QElapsedTimer clock;
        clock.start();
        m_main->OnImport();
        poll.stop();

        QVERIFY(quitPressed);
        QVERIFY(!m_main->isVisible());
        // Cancelled: the slow page was cut short long before it ends (60 s).
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(FileRows(), (Rows{{"http://first.example/", "First"}, {Base() + "/slow", ""}}));
        QCOMPARE(Requests(), std::vector<std::string>{"GET /slow"});
        QVERIFY(!m_main->IsRunInProgress());
    }
};

QTEST_MAIN(MainBlogsTest)
#include "mainblogs_test.moc"
