// The Manage Sites dialog on its own: loading, each engine's kind, the
// duplicate rule, Remove, Close writing the list and Escape writing nothing.
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "CliProcess.h"
#include "LayerHooks.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "gui/engines/CAddEngineDlg.h"
#include "core/app/BlogList.h"
#include "gui/engines/CManageSitesDlg.h"

// Each case runs a CManageSitesDlg against a pingsites.txt in a temporary directory of its own and
// checks the rows, the recorded message boxes and the bytes left in the file. The usual path is:
// write the starting bytes, construct the dialog on that directory, call Create, send commands
// through DispatchCommand, then compare. The dialog's edits reach the file only at Close, so
// several cases change the file from outside in between and check how both sets of changes come
// together. Cases with a "_data" twin run once for each row of its table, and the metatype
// declared here lets std::string be a column in such a table.
Q_DECLARE_METATYPE(std::string)

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::ReadFileBytes;
using pingtide::test::TempDir;
using pingtide::test::TestEnvironment;
using pingtide::test::WriteFileBytes;

// Qt Test calls the private slots itself, in the order they are declared. The cases hand nothing
// on to one another: each builds its own directory and dialog.
class ManageSitesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_home;

    // A fresh program directory holding pingsites.txt with these bytes.
    static std::unique_ptr<TempDir> ProgramDirWith(const std::string& bytes) {
        // The caller keeps the returned pointer in a local declared before the dialog. Locals are
        // destroyed in reverse order, so the directory object outlives the dialog that uses its
        // path.
        auto dir = std::make_unique<TempDir>();
        WriteFileBytes(dir->File("pingsites.txt"), bytes);
        return dir;
    }

    // Reads the item texts from top to bottom. An item's text is the URL without its kind, so a
    // comparison with Rows says nothing about kinds; showsTheKind asks the delegate for those.
    static QStringList Rows(const CManageSitesDlg& dlg) {
        QStringList rows;
        for (int i = 0; i < dlg.EngineList()->count(); ++i) rows << dlg.EngineList()->item(i)->text();
        return rows;
    }

private slots:
    // Made once for the whole class and not renewed between cases, so a case must not rely on
    // finding this home untouched. The lists under test live in the separate TempDir objects.
    void initTestCase() { m_home = std::make_unique<TestEnvironment>(); }

    void templateHasEveryControl() {
        // Create is not called here: the title, the list and the button texts have to be in place
        // once the constructor returns. The "&" marks the keyboard mnemonic and is part of the
        // text that comes back.
        TempDir dir;
        CManageSitesDlg dlg(dir.Path());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Manage Sites to Ping"));
        QVERIFY(dlg.EngineList() != nullptr);
        QCOMPARE(dlg.GetDlgItemText(CManageSitesDlg::IDC_ADD), QStringLiteral("&Add"));
        QCOMPARE(dlg.GetDlgItemText(CManageSitesDlg::IDC_REMOVE), QStringLiteral("&Remove"));
        QCOMPARE(dlg.GetDlgItemText(CManageSitesDlg::IDC_CLOSE), QStringLiteral("&Close"));
    }

    void loadsInFileOrderWithoutShortLines() {
        // The input mixes "\r\n" and a lone "\n" as line ends and has one line, "abc", that must
        // not become a row. The order b, a, c would show up any sorting.
        auto dir = ProgramDirWith("http://b.example/RPC2\r\nabc\r\nhttp://a.example/\nhttps://c.example/x\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        // The parentheses around the QStringList are needed: without them the preprocessor takes
        // the commas inside the braces as separators between macro arguments.
        QCOMPARE(Rows(dlg), (QStringList{"http://b.example/RPC2", "http://a.example/", "https://c.example/x"}));
        dlg.DestroyWindow();
    }

    void missingFileOpensEmpty() {
        // Nothing is put into this directory, so there is no pingsites.txt to load. Create has to
        // cope with that and leave a list of zero rows.
        TempDir dir;
        CManageSitesDlg dlg(dir.Path());
        dlg.Create();
        QCOMPARE(dlg.EngineList()->count(), 0);
        dlg.DestroyWindow();
    }

    void duplicateRule_data() {
        // Taken together the rows describe the rule: a URL is refused when an existing entry
        // begins with it, ignoring case. The comparison runs one way only, as the second and third
        // rows show.
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("existing");  // row refused for, or -1 when added

        const QStringList two{"http://rpc.example.org/RPC2", "http://ping.example.com/rpc/extra"};
        // Case is ignored in the path as well as in the host: "/rpc2" meets "/RPC2", so the URL is
        // refused for row 0.
        QTest::newRow("same URL in other case") << two << "HTTP://RPC.Example.ORG/rpc2" << 0;
        QTest::newRow("prefix of a longer entry") << two << "http://ping.example.com/rpc" << 1;
        // The reverse of the row above: here the entry is the beginning of the new URL, not the
        // other way round, so the URL is added and "existing" is -1.
        QTest::newRow("longer than an entry")
            << QStringList{"http://ping.example.com/"} << "http://ping.example.com/rpc" << -1;
        QTest::newRow("first match counts")
            << QStringList{"http://x.example/a1", "http://x.example/a2"} << "http://x.example/a" << 0;
        QTest::newRow("unrelated") << two << "http://other.example/" << -1;
        QTest::newRow("empty list") << QStringList{} << "http://other.example/" << -1;
    }

    void duplicateRule() {
        QFETCH(QStringList, entries);
        QFETCH(QString, url);
        QFETCH(int, existing);

        // For the "empty list" row the loop adds nothing, so the file exists with zero bytes,
        // which differs from the absent file in missingFileOpensEmpty.
        std::string bytes;
        for (const QString& e : entries) bytes += e.toStdString() + "\r\n";
        auto dir = ProgramDirWith(bytes);
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        // The checks below count selected items. Clearing first makes sure that a selection found
        // afterwards was made by AddEngine and was not left from loading.
        dlg.EngineList()->clearSelection();

        // The recorder has to exist before AddEngine runs, since a refusal reports itself through
        // a message box during that call.
        MessageBoxRecorder boxes;
        const bool added = dlg.AddEngine(url.toStdString());

        // An accepted URL goes to the end of the list, with no box and no selection. A refused one
        // leaves the rows alone, selects the entry it clashed with and shows one error box.
        if (existing < 0) {
            QVERIFY(added);
            QVERIFY(boxes.boxes.empty());
            QCOMPARE(Rows(dlg), entries + QStringList{url});
            QVERIFY(dlg.EngineList()->selectedItems().isEmpty());
        } else {
            QVERIFY(!added);
            QCOMPARE(Rows(dlg), entries);
            QCOMPARE(dlg.EngineList()->selectedItems().size(), 1);
            QCOMPARE(dlg.EngineList()->row(dlg.EngineList()->selectedItems().front()), existing);
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].text,
                     QStringLiteral("The blog search engine ") + url + QStringLiteral(" already exists in the list."));
            QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
            QVERIFY(boxes.boxes[0].icon == MsgIcon::Error);
        }
        // Only Close writes the file.
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")), bytes);
        dlg.DestroyWindow();
    }

    void removeTakesTheSelectedEntryOnly() {
        auto dir = ProgramDirWith("http://a.example/\r\nhttp://b.example/\r\nhttp://c.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        MessageBoxRecorder boxes;

        // With nothing selected, Remove must do nothing and stay silent: three rows before, three
        // after, and the box check at the end covers this step too.
        dlg.EngineList()->clearSelection();
        dlg.DispatchCommand(CManageSitesDlg::IDC_REMOVE);
        QCOMPARE(dlg.EngineList()->count(), 3);

        dlg.EngineList()->setCurrentRow(1);
        dlg.DispatchCommand(CManageSitesDlg::IDC_REMOVE);
        QCOMPARE(Rows(dlg), (QStringList{"http://a.example/", "http://c.example/"}));
        // The neighbour that moves up must not become selected. Together with the step above, this
        // means a second Remove takes nothing more away.
        QVERIFY(dlg.EngineList()->selectedItems().isEmpty());
        QVERIFY(boxes.boxes.empty());
        dlg.DestroyWindow();
    }

    void closeWithoutChangeRewritesTheSameEntries() {
        // The entries stay the same but the bytes do not: the lone "\n" after the first URL is
        // written back as "\r\n", and the short line "abc" is gone.
        auto dir = ProgramDirWith("http://b.example/RPC2\nabc\r\nhttp://a.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        // Shown first so that the isVisible check means something; a dialog that was never shown
        // would pass it even if Close had left it open.
        dlg.show();
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QCOMPARE(dlg.result(), IDOK);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")),
                 std::string("http://b.example/RPC2\r\nhttp://a.example/\r\n"));
    }

    // A line that is not UTF-8 shows as Windows-1252 and is written back as
    // it was; a new engine is written as UTF-8.
    void olderLinesKeepTheirBytes() {
        // A lone 0xE9 is "é" in Windows-1252 but is not valid UTF-8, where it would have to be
        // followed by two continuation bytes and not by a dot. The dot also ends the hex escape,
        // as it is no hex digit.
        auto dir = ProgramDirWith("http://caf\xE9.example/RPC2\r\nhttp://a.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        QCOMPARE(Rows(dlg), (QStringList{QStringLiteral("http://caf\u00e9.example/RPC2"), "http://a.example/"}));
        // 0xC3 0xAF is "ï" in UTF-8. After Close the file therefore holds lines in two encodings,
        // which is why the comparison below works on bytes and not on decoded text.
        QVERIFY(dlg.AddEngine("http://na\xC3\xAFve.example/"));
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")),
                 std::string("http://caf\xE9.example/RPC2\r\nhttp://a.example/\r\nhttp://na\xC3\xAFve.example/\r\n"));
    }

    void closeWritesEditsInListOrder() {
        auto dir = ProgramDirWith("http://a.example/\r\nhttp://b.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        // Row 0 is a. Removing it leaves b, and the engine added next goes behind b, so the file
        // must read b, c.
        dlg.EngineList()->setCurrentRow(0);
        dlg.DispatchCommand(CManageSitesDlg::IDC_REMOVE);
        QVERIFY(dlg.AddEngine("http://c.example/"));
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")), std::string("http://b.example/\r\nhttp://c.example/\r\n"));
    }

    void escapeWritesNothing() {
        // The short line and the lone "\n" are there on purpose: any rewrite by Close would drop
        // the one and change the other, so even a save without the edits would be noticed.
        const std::string before = "http://a.example/\r\nabc\nhttp://b.example/\r\n";
        auto dir = ProgramDirWith(before);
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        dlg.EngineList()->setCurrentRow(0);
        dlg.DispatchCommand(CManageSitesDlg::IDC_REMOVE);
        QVERIFY(dlg.AddEngine("http://c.example/"));
        // Sent as a real key press and not through DispatchCommand, so the way from the key to
        // IDCANCEL is tested too.
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QCOMPARE(dlg.result(), IDCANCEL);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")), before);
    }

    // Close applies the dialog's edits to the list as it stands then: what
    // pingtide-cli wrote while the dialog was open stays.
    void closeKeepsWhatAnotherProgramWrote_data() {
        QTest::addColumn<bool>("edits");
        QTest::addColumn<std::string>("expected");
        QTest::newRow("no edits") << false
                                  << std::string(
                                         "http://a.example/\r\nhttp://b.example/\r\nhttp://cli.example/RPC2\r\n");
        // The dialog removes a and adds c; the CLI adds its engine and removes b.
        QTest::newRow("edits on both sides") << true << std::string("http://cli.example/RPC2\r\nhttp://c.example/\r\n");
    }
    // The order of steps is the point: the dialog loads the file and takes its edits in memory,
    // then the CLI changes the file, and only then does Close run.
    void closeKeepsWhatAnotherProgramWrote() {
        QFETCH(bool, edits);
        QFETCH(std::string, expected);
        auto dir = ProgramDirWith("http://a.example/\r\nhttp://b.example/\r\n");
        // Points the CLI process at the directory the dialog was built on, so both work on the
        // same pingsites.txt.
        const pingtide::test::EnvVars home{{"PINGTIDE_HOME", dir->Path()}};
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        if (edits) {
            dlg.EngineList()->setCurrentRow(0);
            dlg.DispatchCommand(CManageSitesDlg::IDC_REMOVE);
            QVERIFY(dlg.AddEngine("http://c.example/"));
        }
        const auto added =
            pingtide::test::RunCliProcess({"engines", "add", "http://cli.example/RPC2", "--no-test"}, home);
        QCOMPARE(added.code, 0);
        if (edits) QCOMPARE(pingtide::test::RunCliProcess({"engines", "remove", "http://b.example/"}, home).code, 0);
        MessageBoxRecorder boxes;
        // With edits, the file goes from a, b to a, b, cli and then a, cli through the CLI. Close
        // takes out a and appends c, giving cli, c. The dialog still lists b at this point, yet b
        // must not come back, so Close cannot simply write out its rows.
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(dlg.result(), IDOK);
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")), expected);
    }

    // An engine the dialog adds that another program added meanwhile goes in once.
    void closeAddsNoEngineTwice() {
        auto dir = ProgramDirWith("http://a.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        QVERIFY(dlg.AddEngine("http://c.example/"));
        // Plays the other program: the file now lists the same engine with a capital C. Close must
        // see the match in spite of the case and keep the spelling already in the file.
        WriteFileBytes(dir->File("pingsites.txt"), "http://a.example/\r\nhttp://C.example/\r\n");
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")), std::string("http://a.example/\r\nhttp://C.example/\r\n"));
    }

    // Lines the dialog could not have written itself (spaces, a tab) do not
    // stop Close, and are written back as they were.
    void oddLinesDoNotStopClose() {
        const std::string odd = " http://spaced.example/RPC2 \r\nhttp://tab\t.example/\r\nhttp://b.example/\r\n";
        auto dir = ProgramDirWith(odd);
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        // Row 2 is b, the one ordinary line. Removing it gives Close a real change to write while
        // the two odd lines have to pass through with their spaces and tab.
        dlg.EngineList()->setCurrentRow(2);
        dlg.DispatchCommand(CManageSitesDlg::IDC_REMOVE);
        MessageBoxRecorder boxes;
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(dlg.result(), IDOK);
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")),
                 std::string(" http://spaced.example/RPC2 \r\nhttp://tab\t.example/\r\n"));
    }

    void failedWriteKeepsTheDialogOpen() {
        TempDir dir;
        const std::string missing = dir.File("gone");  // a folder that does not exist
        // Create must also work when the program directory itself is absent; the trouble is
        // reported only when Close tries to write.
        CManageSitesDlg dlg(missing);
        dlg.Create();
        dlg.show();
        QVERIFY(dlg.AddEngine("http://a.example/"));
        MessageBoxRecorder boxes;
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(boxes.boxes[0].icon == MsgIcon::Error);
        // The reason is the system's text for a missing path, so this check depends on that exact
        // English wording.
        QCOMPARE(boxes.boxes[0].text,
                 QString::fromStdString(PingSitesNotWrittenMessage(missing, "No such file or directory")));
        // After a failed write the dialog stays open with its row, so the user's edit is not lost.
        QVERIFY(dlg.isVisible());
        QCOMPARE(Rows(dlg), QStringList{"http://a.example/"});
        dlg.DestroyWindow();
    }

    // Add runs the Add Engine dialog, which tests the engine before the URL
    // reaches the list.
    void addRunsTheEngineTest() {
        pingtide::test::PeerProcess engine("xmlrpc_engine.py");
        QVERIFY(engine.Start());
        const std::string before = "http://a.example/\r\n";
        auto dir = ProgramDirWith(before);
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        MessageBoxRecorder boxes;

        // Typed without a scheme: the dialog puts "http://" in front.
        const QString typed = QStringLiteral("127.0.0.1:%1/RPC2").arg(engine.Port());
        bool answered = false;
        // The timer must be set before IDC_ADD is dispatched: that command runs Add Engine as a
        // modal dialog and does not return until it ends. The zero timeout fires inside the modal
        // event loop, where the new dialog is the active modal widget.
        QTimer::singleShot(0, &dlg, [&] {
            auto* add = qobject_cast<CAddEngineDlg*>(QApplication::activeModalWidget());
            QVERIFY(add != nullptr);
            QVERIFY(add->ProgramDir() == dir->Path());
            add->Item<QLineEdit>(CAddEngineDlg::IDC_URL)->setText(typed);
            add->DispatchCommand(IDOK);
            answered = true;
        });
        dlg.DispatchCommand(CManageSitesDlg::IDC_ADD);
        // A QVERIFY that fails inside the lambda returns from the lambda only. This flag, set on
        // its last line, shows out here that the lambda ran to its end.
        QVERIFY(answered);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(Rows(dlg), (QStringList{"http://a.example/", "http://" + typed}));
        // The engine test leaves test.html in the program directory, which shows that it ran. The
        // list file is still unchanged, because Close has not been dispatched.
        QVERIFY(pingtide::test::FileExists(dir->File("test.html")));
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")), before);

        // The same engine once more: it passes the test but is already listed.
        QTimer::singleShot(0, &dlg, [&] {
            auto* add = qobject_cast<CAddEngineDlg*>(QApplication::activeModalWidget());
            QVERIFY(add != nullptr);
            add->Item<QLineEdit>(CAddEngineDlg::IDC_URL)->setText(typed);
            add->DispatchCommand(IDOK);
        });
        dlg.DispatchCommand(CManageSitesDlg::IDC_ADD);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(boxes.boxes[0].text.startsWith(QStringLiteral("The blog search engine http://") + typed));
        QCOMPARE(dlg.EngineList()->count(), 2);
        QCOMPARE(dlg.EngineList()->currentRow(), 1);
        dlg.DestroyWindow();
    }

    // Each engine's kind beside its URL: the row's text is the URL part, and
    // what the row shows adds the kind.
    void showsTheKind() {
        // One line of each form: a bare URL, the three known kind words, and "fancy", a word that
        // is no known kind but whose line must still be listed and kept.
        auto dir = ProgramDirWith(
            "http://x.example/RPC2\r\nextended http://e.example/RPC2\r\nindexnow "
            "https://api.indexnow.example/indexnow\r\n"
            "websub https://hub.example/\r\nfancy http://f.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        QCOMPARE(Rows(dlg),
                 (QStringList{"http://x.example/RPC2", "http://e.example/RPC2", "https://api.indexnow.example/indexnow",
                              "https://hub.example/", "http://f.example/"}));
        auto* rows = qobject_cast<EngineRowDelegate*>(dlg.EngineList()->itemDelegate());
        QVERIFY(rows != nullptr);
        QStringList shown;
        for (int i = 0; i < dlg.EngineList()->count(); ++i) {
            // The delegate fills in the text as it would for painting, so the label is checked
            // without drawing anything.
            QStyleOptionViewItem option;
            rows->initStyleOption(&option, dlg.EngineList()->model()->index(i, 0));
            shown << option.text;
        }
        QCOMPARE(
            shown,
            (QStringList{"http://x.example/RPC2    (XML-RPC ping)", "http://e.example/RPC2    (Extended ping)",
                         "https://api.indexnow.example/indexnow    (IndexNow)", "https://hub.example/    (WebSub hub)",
                         "http://f.example/    (\"fancy\": unknown kind, not pinged)"}));
        // Close writes every line back as it was, the unknown one included.
        dlg.EngineList()->setCurrentRow(0);
        dlg.DispatchCommand(CManageSitesDlg::IDC_REMOVE);
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")),
                 std::string("extended http://e.example/RPC2\r\nindexnow https://api.indexnow.example/indexnow\r\n"
                             "websub https://hub.example/\r\nfancy http://f.example/\r\n"));
    }

    // Add Engine's choice goes into the list as "KIND URL", and XML-RPC as the
    // URL alone; the duplicate rule looks at the URL part of every line.
    void addWritesTheKindsLine_data() {
        // The same number picks the row in the drop-down and the element of kinds[] further down,
        // so the two must stay in the same order.
        QTest::addColumn<int>("choice");  // row of the kind drop-down
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("prefix");  // before the URL in the file

        QTest::newRow("XML-RPC ping") << 0 << "xmlrpc_engine.py"
                                      << "/RPC2"
                                      << "";
        QTest::newRow("Extended ping") << 1 << "xmlrpc_engine.py"
                                       << "/RPC2"
                                       << "extended ";
        QTest::newRow("IndexNow") << 2 << "kind_endpoints.py"
                                  << "/indexnow"
                                  << "indexnow ";
        QTest::newRow("WebSub hub") << 3 << "kind_endpoints.py"
                                    << "/hub"
                                    << "websub ";
    }

    void addWritesTheKindsLine() {
        QFETCH(int, choice);
        QFETCH(QString, script);
        QFETCH(QString, path);
        QFETCH(QString, prefix);
        pingtide::test::PeerProcess& peer = pingtide::test::SharedPeer(script.toStdString());
        QVERIFY(peer.Port() > 0);
        const std::string url = peer.BaseUrl() + path.toStdString();
        // The existing entry is a WebSub one, so the duplicate check on it below meets a different
        // kind for choices 0 to 2 and the same kind for choice 3.
        const std::string before = "websub http://a.example/\r\n";
        auto dir = ProgramDirWith(before);
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        MessageBoxRecorder boxes;
        QTimer::singleShot(0, &dlg, [&] {
            auto* add = qobject_cast<CAddEngineDlg*>(QApplication::activeModalWidget());
            QVERIFY(add != nullptr);
            add->Item<QComboBox>(CAddEngineDlg::IDC_KIND)->setCurrentIndex(choice);
            add->Item<QLineEdit>(CAddEngineDlg::IDC_URL)->setText(QString::fromStdString(url));
            add->DispatchCommand(IDOK);
            // If the engine was not accepted, Add Engine is still open and the IDC_ADD command
            // below would never return. Cancelling lets the case go on and fail at the row check
            // instead of hanging.
            if (add->isVisible()) add->DispatchCommand(IDCANCEL);
        });
        dlg.DispatchCommand(CManageSitesDlg::IDC_ADD);
        QVERIFY(boxes.boxes.empty());
        QCOMPARE(Rows(dlg), (QStringList{"http://a.example/", QString::fromStdString(url)}));

        // A URL listed under another kind is the same engine.
        const EngineKind kinds[] = {EngineKind::XmlRpc, EngineKind::Extended, EngineKind::IndexNow, EngineKind::WebSub};
        QVERIFY(!dlg.AddEngine("http://a.example/", kinds[choice]));
        // The modulo always gives a kind other than the chosen one: choice 1 is tried again as
        // IndexNow, and choice 3 wraps round to XmlRpc.
        QVERIFY(!dlg.AddEngine(url, kinds[(choice + 1) % 4]));
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("The blog search engine http://a.example/ already exists in the list."));
        QCOMPARE(dlg.EngineList()->currentRow(), 1);

        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        // The line that was there keeps its own kind word and the new one follows it. For choice 2
        // that is "indexnow " and the URL; for choice 0 the prefix is empty and the URL stands
        // alone.
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")), before + prefix.toStdString() + url + "\r\n");
    }

    // The same engine added meanwhile by another program under another kind goes in once.
    void closeAddsNoEngineTwiceWhateverItsKind() {
        auto dir = ProgramDirWith("http://a.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        // Added here as IndexNow, while the file gets the same engine as WebSub and with a capital
        // C. The line already in the file wins, kind and spelling included.
        QVERIFY(dlg.AddEngine("http://c.example/", EngineKind::IndexNow));
        WriteFileBytes(dir->File("pingsites.txt"), "http://a.example/\r\nwebsub http://C.example/\r\n");
        dlg.DispatchCommand(CManageSitesDlg::IDC_CLOSE);
        QCOMPARE(ReadFileBytes(dir->File("pingsites.txt")),
                 std::string("http://a.example/\r\nwebsub http://C.example/\r\n"));
    }

    void cancelledAddChangesNothing() {
        auto dir = ProgramDirWith("http://a.example/\r\n");
        CManageSitesDlg dlg(dir->Path());
        dlg.Create();
        dlg.show();
        QTimer::singleShot(0, &dlg, [&] {
            auto* add = qobject_cast<CAddEngineDlg*>(QApplication::activeModalWidget());
            QVERIFY(add != nullptr);
            // A usable URL is filled in first, so it is the cancel, and not an empty field, that
            // keeps the engine out of the list.
            add->Item<QLineEdit>(CAddEngineDlg::IDC_URL)->setText(QStringLiteral("http://b.example/"));
            add->DispatchCommand(IDCANCEL);
        });
        dlg.DispatchCommand(CManageSitesDlg::IDC_ADD);
        QCOMPARE(Rows(dlg), QStringList{"http://a.example/"});
        dlg.DestroyWindow();
    }
};

// Supplies main with the application object that the widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp and not in a header.
QTEST_MAIN(ManageSitesTest)
#include "managesites_test.moc"
