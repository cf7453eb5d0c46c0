// The busy window on its own, and the import run it shows, against blog
// pages on loopback.
#include <algorithm>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "core/app/BlogList.h"
#include "gui/controls/CBusyDlg.h"
#include "gui/blogs/ImportWorker.h"
#include "gui/controls/CXPButton.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::PeerProcess;
using pingtide::test::TempDir;
using pingtide::test::TestEnvironment;
using pingtide::test::WriteFileBytes;

// Checks the busy window first by itself, then as the face of an import run that reads addresses
// from a text file and asks a helper process for each page's title. The helper is started once in
// initTestCase and shared, so the tests that check its requests note the length of its log first
// and judge only the lines after that. Import tests work in a temporary folder of their own, so
// one test's blog list cannot show up in another's.
class BusyDlgTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_home;
    std::unique_ptr<PeerProcess> m_pages;

    // Valid only once initTestCase has made m_pages, since the base address comes from the running
    // helper.
    std::string Page(const std::string& path) const { return m_pages->BaseUrl() + path; }

    // Loads the list from the folder again, so a test sees what was stored and not just what the
    // summary claims.
    static std::vector<BlogEntry> Blogs(const std::string& dir) { return LoadBlogs(dir); }

private slots:
    void initTestCase() {
        m_home = std::make_unique<TestEnvironment>();
        m_pages = std::make_unique<PeerProcess>("web_pages.py");
        // When this fails, Qt Test runs none of the test functions, so none of them has to check
        // for a missing helper.
        QVERIFY(m_pages->Start());
    }

    void cleanupTestCase() {
        // The helper goes before the environment it was started in, the reverse of the order in
        // initTestCase.
        m_pages.reset();
        m_home.reset();
    }

    // Create() is not called here: the constructor alone must have built the controls and set the
    // texts.
    void templateControls() {
        CBusyDlg dlg;
        QCOMPARE(dlg.windowTitle(), QString("Importing URLs"));
        QCOMPARE(dlg.Label(), QString("Importing"));
        auto* label = dlg.Item<QLabel>(CBusyDlg::IDC_LABEL);
        QVERIFY(label);
        QVERIFY(label->alignment() & Qt::AlignVCenter);
        QVERIFY(dlg.Item<CXPButton>(IDCANCEL));
        QVERIFY(!dlg.isVisible());  // shown by its owner
    }

    void captionAndLabel() {
        CBusyDlg dlg;
        dlg.Create();
        dlg.show();
        dlg.SetCaption("Verifying Ping Site ..");
        dlg.SetLabel("Testing ping site ..");
        QCOMPARE(dlg.windowTitle(), QString("Verifying Ping Site .."));
        QCOMPARE(dlg.Label(), QString("Testing ping site .."));
        QCOMPARE(dlg.GetDlgItemText(CBusyDlg::IDC_LABEL), QString("Testing ping site .."));
        dlg.DestroyWindow();
        QVERIFY(!dlg.isVisible());
    }

    // Cancel, Escape and the close box only raise the work's token; the window stays.
    void cancelOnlyRaisesTheFlag_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("Cancel button") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    // Runs once per row, each time with a new window and a lowered token.
    void cancelOnlyRaisesTheFlag() {
        QFETCH(int, way);
        CBusyDlg dlg;
        CancelToken cancel{false};
        dlg.SetCancelToken(&cancel);
        dlg.Create();
        dlg.show();
        // Still low after Create and show, so the raise seen below can only come from the chosen
        // way.
        QVERIFY(!cancel);
        if (way == 0) dlg.Item<CXPButton>(IDCANCEL)->click();
        if (way == 1) QTest::keyClick(&dlg, Qt::Key_Escape);
        if (way == 2) dlg.close();
        QVERIFY(cancel);
        QVERIFY(dlg.isVisible());
        dlg.DestroyWindow();
    }

    // A text file through the worker: accepted words in file order, the label
    // showing each step, the window gone at the end.
    void runImportOfTextFile() {
        TempDir dir;
        const std::string file = dir.File("blogs.txt");
        WriteFileBytes(file, Page("/blog/one") + "\r\nshort\r\n" + Page("/plain") + "\r\nwww.example.com\r\n");
        QWidget owner;
        owner.show();
        QStringList labels;
        QTimer poll;
        // RunImport handles events while it waits, so this timer fires during the run and finds
        // the window as a child of the owner. Equal labels in a row are kept once.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dlg = owner.findChild<CBusyDlg*>()) {
                if (labels.isEmpty() || labels.last() != dlg->Label()) labels << dlg->Label();
            }
        });
        // Sampling can miss a short step, so the check below asks only that each label seen is a
        // known text, not that every step was seen.
        poll.start(1);
        CancelToken cancel{false};
        const ImportSummary summary = RunImport(&owner, dir.Path(), file, cancel);
        poll.stop();

        QVERIFY(summary.fileRead);
        QVERIFY(!summary.cancelled);
        const auto blogs = Blogs(dir.Path());
        QCOMPARE(blogs.size(), size_t(2));
        QCOMPARE(blogs[0].url, Page("/blog/one"));
        QCOMPARE(blogs[0].title, std::string("Blog one"));
        QCOMPARE(blogs[1].url, Page("/plain"));
        QCOMPARE(blogs[1].title, std::string("Plain Title"));
        QCOMPARE(summary.skipped.size(), size_t(2));
        // Every label the window showed is one of the two step texts.
        for (const auto& label : labels)
            QVERIFY2(label == "Importing" || label.startsWith("Reading ") || label.startsWith("Locating title for "),
                     qPrintable(label));
        // The window may be deleted or merely hidden after the run; both count as gone.
        auto* dlg = owner.findChild<CBusyDlg*>();
        QVERIFY(dlg == nullptr || !dlg->isVisible());
    }

    // Cancel while a slow page downloads: that word is still added, no
    // further word is read.
    void cancelDuringSlowDownload() {
        TempDir dir;
        const std::string file = dir.File("blogs.txt");
        WriteFileBytes(file, Page("/slow") + "\n" + Page("/plain") + "\n");
        // The helper's log may already hold requests from earlier tests, so everything before this
        // point is left out.
        const size_t seen = m_pages->Lines().size();
        QWidget owner;
        owner.show();
        QString labelAtCancel;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dlg = owner.findChild<CBusyDlg*>();
            if (dlg && labelAtCancel.isEmpty() && dlg->Label().startsWith("Locating title for ")) {
                // Cancel once the page has the request, so what was asked is known.
                const auto asked = m_pages->Lines();
                // Not asked for yet: leave without clicking and look again at the next tick, 5 ms
                // later.
                if (std::find(asked.begin() + static_cast<long>(seen), asked.end(), "GET /slow") == asked.end()) return;
                // Also the mark that Cancel was pressed: once it is filled, later ticks do
                // nothing.
                labelAtCancel = dlg->Label();
                dlg->Item<CXPButton>(IDCANCEL)->click();
            }
        });
        poll.start(5);
        CancelToken cancel{false};
        const ImportSummary summary = RunImport(&owner, dir.Path(), file, cancel);
        poll.stop();

        QCOMPARE(labelAtCancel, QString::fromStdString("Locating title for " + Page("/slow")));
        QVERIFY(cancel);  // the window's Cancel raised the token it was given
        QVERIFY(summary.cancelled);
        const auto blogs = Blogs(dir.Path());
        QCOMPARE(blogs.size(), size_t(1));
        QCOMPARE(blogs[0].url, Page("/slow"));
        // The download was broken off, so the blog is stored without a title.
        QCOMPARE(blogs[0].title, std::string());
        const auto lines = m_pages->Lines();
        // The whole log since the start of the run: a request for /plain would make a second
        // entry.
        QCOMPARE(std::vector<std::string>(lines.begin() + seen, lines.end()), std::vector<std::string>{"GET /slow"});
    }

    void missingFileImportsNothing() {
        TempDir dir;
        QWidget owner;
        CancelToken cancel{false};
        // The file is never created, so the run must come back with fileRead false and store
        // nothing.
        const ImportSummary summary = RunImport(&owner, dir.Path(), dir.File("nope.txt"), cancel);
        QVERIFY(!summary.fileRead);
        QVERIFY(Blogs(dir.Path()).empty());
    }

    // The worker on its own: it gets its token and hands back its result,
    // with no window and no flag of the program's.
    void workerReturnsItsResult() {
        TempDir dir;
        const std::string file = dir.File("blogs.txt");
        WriteFileBytes(file, Page("/plain") + "\nshort\n");
        CancelToken cancel{false};
        // Called directly on this thread; the braces give the data folder first, then the file to
        // read.
        const ImportSummary summary = ImportWorker({dir.Path(), file}, cancel);
        QVERIFY(summary.fileRead);
        QVERIFY(!summary.cancelled);
        QCOMPARE(summary.added.size(), size_t(1));
        QCOMPARE(summary.added[0].url, Page("/plain"));
        QCOMPARE(summary.skipped.size(), size_t(1));
        // The blog is in the stored list too, not only in the returned summary.
        QCOMPARE(Blogs(dir.Path()).size(), size_t(1));
    }

    void workerWithARaisedTokenAddsNothing() {
        TempDir dir;
        const std::string file = dir.File("blogs.txt");
        WriteFileBytes(file, Page("/plain") + "\n" + Page("/blog/one") + "\n");
        const size_t seen = m_pages->Lines().size();
        // Raised before the call, with a file holding two usable addresses, so an empty result is
        // due to the token alone.
        CancelToken cancel{true};
        const ImportSummary summary = ImportWorker({dir.Path(), file}, cancel);
        QVERIFY(summary.cancelled);
        QVERIFY(summary.added.empty());
        QVERIFY(Blogs(dir.Path()).empty());
        QCOMPARE(m_pages->Lines().size(), seen);  // no page was asked for
    }
};

// Makes the QApplication that widgets need before the first one is built, then runs the private
// slots in the order of their declaration.
QTEST_MAIN(BusyDlgTest)
#include "busydlg_test.moc"
