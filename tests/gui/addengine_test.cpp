// The Add Engine dialog on its own: the URL rule, the Help link and the test
// ping against engines and misbehaving servers on loopback.
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "LayerHooks.h"
#include "PeerProcess.h"
#include "TestEnvironment.h"
#include "gui/controls/CBusyDlg.h"
#include "gui/controls/CHyperLink.h"
#include "gui/engines/CAddEngineDlg.h"
#include "gui/platform/Settings.h"

using namespace pingtide;
using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::PeerProcess;
using pingtide::test::TempDir;
using pingtide::test::TestEnvironment;

namespace {

// The opening text of the box for a server that answered but is no engine. The server's reply
// follows it directly, so the tests expect kInvalid + reply. It is built from the program's own
// constant, whereas the success texts below are spelled out in full.
const QString kInvalid = QString::fromLatin1(kInvalidEngineMessage);

// The hostile server's XHTML 404 page with its line breaks taken out.
const QString kXhtml404Joined = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"
    "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>404 Not Found</title></head>"
    "<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>");

}  // namespace

// Qt Test runs the private slots in the order they are declared and feeds each row of an X_data()
// slot to X(). The peer processes are shared between tests, the dialogs are not. A failed QVERIFY
// or QCOMPARE returns from the slot at once and skips the closing DestroyWindow(); the unique_ptr
// then frees the dialog. Each test declares its TempDir before the dialog, so the directory
// outlives it.
class AddEngineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_home;

    // A shown, non-modal dialog writing test.html into dir.
    static std::unique_ptr<CAddEngineDlg> OpenDialog(const TempDir& dir) {
        // Create() and show() are used instead of a modal loop, so control comes back to the test,
        // which sends the button commands itself with DispatchCommand() and can read the dialog's
        // state after each one.
        auto dlg = std::make_unique<CAddEngineDlg>(dir.Path());
        dlg->Create();
        dlg->show();
        return dlg;
    }

    // The engine every test shares, with no record left by earlier tests.
    static PeerProcess& Engine() {
        // The same process serves several tests, so its record has to be emptied here. Otherwise
        // the exact counts below, such as one line after one test ping, would include requests
        // made by earlier tests.
        PeerProcess& engine = pingtide::test::SharedPeer("xmlrpc_engine.py");
        engine.ForgetLines();
        return engine;
    }

    // Replaces the whole content of the edit rather than adding to it, so a test can call this
    // twice to correct an address.
    static void Type(CAddEngineDlg& dlg, const QString& text) {
        dlg.Item<QLineEdit>(CAddEngineDlg::IDC_URL)->setText(text);
    }

private slots:
    // Qt Test calls this once, before the first test. The environment is kept in a member so that
    // it lasts for all the tests, not just for this function.
    void initTestCase() { m_home = std::make_unique<TestEnvironment>(); }

    // The dialog is neither created nor shown here, so the title, the controls and their texts
    // must already be there after the constructor. The kind list and the URL frame are covered by
    // kindChoice().
    void templateHasEveryControl() {
        TempDir dir;
        CAddEngineDlg dlg(dir.Path());
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Add Blog Search Engine (XML-RPC)"));
        QVERIFY(dlg.Item<QLineEdit>(CAddEngineDlg::IDC_URL) != nullptr);
        QVERIFY(dlg.Item<CHyperLink>(CAddEngineDlg::IDC_HELPLINK) != nullptr);
        QCOMPARE(dlg.GetDlgItemText(IDOK), QStringLiteral("OK"));
        QCOMPARE(dlg.GetDlgItemText(CAddEngineDlg::IDC_TEST), QStringLiteral("&Test"));
        QCOMPARE(dlg.GetDlgItemText(IDCANCEL), QStringLiteral("Cancel"));
    }

    void helpLinkPointsAtTheVendorSite() {
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QStringLiteral("http://vendor.test/")));
        TempDir dir;
        auto dlg = OpenDialog(dir);
        auto* link = dlg->Item<CHyperLink>(CAddEngineDlg::IDC_HELPLINK);
        QCOMPARE(link->GetURL(), QStringLiteral("http://vendor.test/pingtide_addingsites.html"));
        // Has to exist before FollowLink() is called, because the checks read the address from its
        // list. Exactly one entry means that one click opens one page.
        pingtide::test::ShellRecorder shell;
        link->FollowLink();
        QCOMPARE(shell.opened.size(), std::size_t(1));
        QCOMPARE(shell.opened[0], QUrl(QStringLiteral("http://vendor.test/pingtide_addingsites.html")));
        dlg->DestroyWindow();
    }

    void validateUrl_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");  // the edit afterwards

        QTest::newRow("empty") << "" << false << "";
        QTest::newRow("two characters") << "ab" << false << "ab";
        QTest::newRow("three characters") << "abc" << true << "http://abc";
        QTest::newRow("host and path") << "rpc.example.com/RPC2" << true << "http://rpc.example.com/RPC2";
        QTest::newRow("scheme in capitals") << "HTTP://rpc.example.com/" << true << "http://HTTP://rpc.example.com/";
        QTest::newRow("http") << "http://rpc.example.com/" << true << "http://rpc.example.com/";
        QTest::newRow("https") << "https://rpc.example.com/" << true << "https://rpc.example.com/";
    }

    void validateUrl() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        TempDir dir;
        auto dlg = OpenDialog(dir);
        MessageBoxRecorder boxes;
        // ValidateUrl() is called directly, without a button command, so the member and the edit
        // are both given the typed text first. Afterwards both must hold the same result, with the
        // added scheme if there is one.
        dlg->m_strUrl = typed.toStdString();
        Type(*dlg, typed);
        QCOMPARE(dlg->ValidateUrl(), accepted);
        QCOMPARE(dlg->GetDlgItemText(CAddEngineDlg::IDC_URL), shown);
        QCOMPARE(QString::fromStdString(dlg->m_strUrl), shown);
        if (accepted) {
            QVERIFY(boxes.boxes.empty());
        } else {
            // A refused URL gives exactly one box, with the Error icon. That sets it apart from a
            // failed test ping, which is reported with the Information icon.
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].text,
                     QStringLiteral("Please enter a URL to a blog search engine XML-RPC interface.\nFor help on "
                                    "what an XML-RPC link is and locating them, please click the Help link."));
            QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
            QVERIFY(boxes.boxes[0].icon == MsgIcon::Error);
        }
        dlg->DestroyWindow();
    }

    // OK must apply the URL rule before it runs the test. Two things show that no ping was tried:
    // the box has the Error icon of the URL rule, and test.html, which holds the reply to a ping,
    // was not written.
    void tooShortUrlSendsNothing() {
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        auto dlg = OpenDialog(dir);
        MessageBoxRecorder boxes;
        Type(*dlg, QStringLiteral("ab"));
        dlg->DispatchCommand(IDOK);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QVERIFY(boxes.boxes[0].icon == MsgIcon::Error);
        QVERIFY(dlg->isVisible());
        QVERIFY(!pingtide::test::FileExists(dir.File("test.html")));
        dlg->DestroyWindow();
    }

    void testButton_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("mode");  // hostile_server's way (the path's first part), or empty
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("reply");  // reply shown after a failure; a whole text when it ends in '.'

        QTest::newRow("XML-RPC engine") << "xmlrpc_engine.py"
                                        << ""
                                        << "/RPC2" << true << "";
        // This row and the next expect success although the engine turns the ping down. A refusal
        // or a fault is still a proper XML-RPC answer, and that is what the test looks for, not
        // whether the blog was accepted.
        QTest::newRow("engine refusing the blog") << "xmlrpc_engine.py"
                                                  << ""
                                                  << "/refuse" << true << "";
        QTest::newRow("fault reply") << "xmlrpc_engine.py"
                                     << ""
                                     << "/fault" << true << "";
        QTest::newRow("XHTML 404 page") << "hostile_server.py"
                                        << "404html"
                                        << "/RPC2" << false << kXhtml404Joined;
        // Ten digits repeated 300 times make the 3000 characters that remain of the reply. The
        // limit applies to the reply alone: kInvalid comes in front of it and is not counted.
        QTest::newRow("long reply cut to 3000") << "hostile_server.py"
                                                << "big6000"
                                                << "/" << false << QString("0123456789").repeated(300);
        // No reply at all is no verdict on the server: the user learns why.
        QTest::newRow("unreachable host") << "hostile_server.py"
                                          << "refused"
                                          << "/RPC2" << false << "Could not reach ${HOST}: connection refused.";
    }

    void testButton() {
        QFETCH(QString, script);
        QFETCH(QString, mode);
        QFETCH(QString, path);
        QFETCH(bool, valid);
        QFETCH(QString, reply);

        // "refused" is a port nothing listens on; the other peers are shared.
        const pingtide::test::ClosedPort closed;
        // The peer is fetched for the "refused" row as well, but there the address and the port
        // are taken from the closed port.
        PeerProcess& peer = pingtide::test::SharedPeer(script.toStdString());
        QVERIFY(peer.Port() > 0 && closed.Port() > 0);
        const bool refused = mode == "refused";
        const std::string base = refused ? closed.BaseUrl() : peer.BaseUrl();
        const int port = refused ? closed.Port() : peer.Port();
        TempDir dir;
        auto dlg = OpenDialog(dir);
        MessageBoxRecorder boxes;
        // The mode becomes the first part of the path. The "big6000" row gives base + "/big6000" +
        // "/", and a row with no mode gives just base + "/RPC2". "refused" only selects the port
        // and is left out of the URL.
        Type(*dlg, QString::fromStdString(base) + (mode.isEmpty() || refused ? QString() : "/" + mode) + path);
        dlg->DispatchCommand(CAddEngineDlg::IDC_TEST);

        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
        QVERIFY(boxes.boxes[0].icon == MsgIcon::Information);
        // Three forms of text are possible. A valid engine gets the fixed praise. A reply ending
        // in '.' is the complete message, with ${HOST} replaced by address and port. Anything else
        // follows kInvalid. The rows with a server reply end in '>' and '9', so they are not
        // mistaken for complete messages.
        if (valid)
            QCOMPARE(boxes.boxes[0].text,
                     QStringLiteral("Congratulations! This is a valid blog search engine to ping!"));
        else if (reply.endsWith('.'))
            QCOMPARE(boxes.boxes[0].text, QString(reply).replace("${HOST}", QStringLiteral("127.0.0.1:%1").arg(port)));
        else QCOMPARE(boxes.boxes[0].text, kInvalid + reply);
        // Test never closes the dialog, whatever the outcome; it takes input again.
        QVERIFY(dlg->isVisible());
        // The dialog is disabled while a test runs, so it must be enabled again on failure as well
        // as on success. DispatchCommand() returns only when the test is over, which is why this
        // can be checked straight away.
        QVERIFY(dlg->isEnabled());
        QVERIFY(!dlg->IsTesting());
        // The reply is saved even when it is judged invalid, as with the 404 page. With a refused
        // connection there is no reply to save, so that row is left out.
        if (mode != "refused") QVERIFY(pingtide::test::FileExists(dir.File("test.html")));
        dlg->DestroyWindow();
    }

    void testSendsTheTestBlog() {
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        auto dlg = OpenDialog(dir);
        MessageBoxRecorder boxes;
        Type(*dlg, QString::fromStdString(engine.BaseUrl()) + "/RPC2");
        dlg->DispatchCommand(CAddEngineDlg::IDC_TEST);
        const std::vector<std::string> lines = engine.Lines();
        // One press of Test makes one call. More than one line would mean that the ping was
        // repeated or that a second request went out.
        QCOMPARE(lines.size(), std::size_t(1));
        QVERIFY(lines[0].find("\"params\": [\"Test\", \"http://www.example.com/\"]") != std::string::npos);
        // The file holds what the engine answered, not what was sent to it.
        QVERIFY(pingtide::test::ReadFileBytes(dir.File("test.html")).find("Thanks for the ping.") != std::string::npos);
        dlg->DestroyWindow();
    }

    void okAcceptsOnlyATestedEngine() {
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        const pingtide::test::ClosedPort down;
        QVERIFY(down.Port() > 0);
        TempDir dir;
        auto dlg = OpenDialog(dir);
        MessageBoxRecorder boxes;

        // An unreachable engine: the failure is shown and the dialog stays open.
        Type(*dlg, QString::fromStdString(down.BaseUrl()) + "/RPC2");
        dlg->DispatchCommand(IDOK);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text,
                 QStringLiteral("Could not reach 127.0.0.1:%1: connection refused.").arg(down.Port()));
        QVERIFY(boxes.boxes[0].icon == MsgIcon::Information);
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->isEnabled());

        // Corrected, without a scheme: accepted with "http://" in front.
        const QString typed = QStringLiteral("127.0.0.1:%1/RPC2").arg(engine.Port());
        Type(*dlg, typed);
        dlg->DispatchCommand(IDOK);
        // The recorder has been in place since before the first attempt, so a count that is still
        // 1 shows that the successful OK raised no box of its own. Only the Test button reports
        // success.
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(dlg->result(), IDOK);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(QString::fromStdString(dlg->m_strUrl), "http://" + typed);
        // The first attempt went to the closed port and never reached this engine, so only the
        // second one is on record.
        QCOMPARE(engine.Lines().size(), std::size_t(1));
    }

    void okTestsAgainAfterTest() {
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        auto dlg = OpenDialog(dir);
        MessageBoxRecorder boxes;
        Type(*dlg, QString::fromStdString(engine.BaseUrl()) + "/RPC2");
        dlg->DispatchCommand(CAddEngineDlg::IDC_TEST);
        dlg->DispatchCommand(IDOK);
        QCOMPARE(dlg->result(), IDOK);
        // One line comes from Test and one from OK. An earlier pass is not remembered, since the
        // address could have been edited in between.
        QCOMPARE(engine.Lines().size(), std::size_t(2));
    }

    // The kind is chosen from a drop-down list, XML-RPC ping unless another
    // is chosen; the URL's frame names what the kind takes.
    void kindChoice() {
        TempDir dir;
        auto dlg = OpenDialog(dir);
        auto* kinds = dlg->Item<QComboBox>(CAddEngineDlg::IDC_KIND);
        QVERIFY(kinds != nullptr);
        QVERIFY(!kinds->isEditable());
        QStringList labels;
        for (int i = 0; i < kinds->count(); ++i) labels << kinds->itemText(i);
        // The order matters as well as the wording: position i in this list goes with frames[i]
        // and chosen[i] below.
        QCOMPARE(labels, (QStringList{"XML-RPC ping", "Extended ping", "IndexNow", "WebSub hub"}));
        QCOMPARE(kinds->currentIndex(), 0);
        QVERIFY(dlg->Kind() == EngineKind::XmlRpc);
        auto* frame = dlg->Item<QGroupBox>(CAddEngineDlg::IDC_URLGROUP);
        QVERIFY(frame != nullptr);
        const QStringList frames{"XML-RPC URL", "XML-RPC URL", "IndexNow URL", "WebSub hub URL"};
        const EngineKind chosen[] = {EngineKind::XmlRpc, EngineKind::Extended, EngineKind::IndexNow,
                                     EngineKind::WebSub};
        // The list starts at 0, so beginning with 2 makes every step a real change; QComboBox
        // sends no change signal when the index stays the same. The first two kinds share a frame
        // title, and this order keeps them apart, so the title has to change at each step,
        // including the return to 0.
        for (int i : {2, 1, 3, 0}) {
            kinds->setCurrentIndex(i);
            QCOMPARE(frame->title(), frames[i]);
            QVERIFY(dlg->Kind() == chosen[i]);
        }
        dlg->DestroyWindow();
    }

    // The test follows the kind: XML-RPC and extended engines get the test
    // ping; an IndexNow or WebSub address need only answer HTTP, whatever
    // the status, and gets no ping.
    void testFollowsTheKind_data() {
        // The kind travels as an int, a type the test table can hold without further registration,
        // and testFollowsTheKind() casts it back to EngineKind.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("script");  // "" for a port nothing listens on
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("told");  // ${HOST} for the server's host:port
        QTest::addColumn<bool>("accepted");

        const QString valid = "Congratulations! This is a valid blog search engine to ping!";
        const QString refused = "Could not reach ${HOST}: connection refused.";
        const int xmlrpc = int(EngineKind::XmlRpc), extended = int(EngineKind::Extended);
        const int indexnow = int(EngineKind::IndexNow), websub = int(EngineKind::WebSub);
        QTest::newRow("extended: XML-RPC engine") << extended << "xmlrpc_engine.py"
                                                  << "/RPC2" << valid << true;
        // There is no mode column in this table, so the hostile server's mode is written into the
        // path itself. The same 404 page that fails here passes in the IndexNow row below, because
        // that kind asks only for an HTTP answer.
        QTest::newRow("extended: a web page is no engine") << extended << "hostile_server.py"
                                                           << "/404html/RPC2" << kInvalid + kXhtml404Joined << false;
        QTest::newRow("extended: nobody there") << extended << ""
                                                << "/RPC2" << refused << false;
        QTest::newRow("IndexNow: endpoint")
            << indexnow << "kind_endpoints.py"
            << "/indexnow"
            << "${HOST} answers (HTTP status 200): it can be added as an IndexNow engine." << true;
        QTest::newRow("IndexNow: a 404 is an answer too")
            << indexnow << "hostile_server.py"
            << "/404html/x"
            << "${HOST} answers (HTTP status 404): it can be added as an IndexNow engine." << true;
        QTest::newRow("IndexNow: nobody there") << indexnow << ""
                                                << "/indexnow" << refused << false;
        QTest::newRow("WebSub: hub") << websub << "kind_endpoints.py"
                                     << "/hub"
                                     << "${HOST} answers (HTTP status 200): it can be added as a WebSub hub." << true;
        QTest::newRow("WebSub: nobody there") << websub << ""
                                              << "/hub" << refused << false;
        QTest::newRow("XML-RPC: the test of today") << xmlrpc << "xmlrpc_engine.py"
                                                    << "/RPC2" << valid << true;
    }

    void testFollowsTheKind() {
        QFETCH(int, kind);
        QFETCH(QString, script);
        QFETCH(QString, path);
        QFETCH(QString, told);
        QFETCH(bool, accepted);
        const pingtide::test::ClosedPort closed;
        // A null peer stands for the rows without a script. The address and the port then come
        // from the closed port, and the checks on the server's record are skipped.
        PeerProcess* peer = script.isEmpty() ? nullptr : &pingtide::test::SharedPeer(script.toStdString());
        if (peer) {
            QVERIFY(peer->Port() > 0);
            peer->ForgetLines();
        }
        const std::string base = peer ? peer->BaseUrl() : closed.BaseUrl();
        const int port = peer ? peer->Port() : closed.Port();
        told.replace("${HOST}", QStringLiteral("127.0.0.1:%1").arg(port));

        TempDir dir;
        auto dlg = OpenDialog(dir);
        dlg->SetKind(static_cast<EngineKind>(kind));
        Type(*dlg, QString::fromStdString(base) + path);
        {
            // This recorder lives only for the inner block. The one made before OK therefore
            // starts empty, and its count covers the boxes of OK alone.
            MessageBoxRecorder boxes;
            dlg->DispatchCommand(CAddEngineDlg::IDC_TEST);
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
            QCOMPARE(boxes.boxes[0].text, told);
            QVERIFY(dlg->isVisible());
        }
        // Separates the kinds that are only asked for an HTTP answer from those that get a ping.
        // It decides below whether test.html must be missing or present. An extended engine on the
        // closed port falls under neither check, as it gives no reply.
        const bool http = kind == int(EngineKind::IndexNow) || kind == int(EngineKind::WebSub);
        if (peer) {
            // An XML-RPC test sends the test blog; an HTTP test only reads the address.
            const std::vector<std::string> lines = peer->Lines();
            // The record was emptied above, so lines[0] is the first request of this row. For the
            // hostile server it is enough that some request arrived.
            QVERIFY(!lines.empty());
            if (script == "xmlrpc_engine.py") QVERIFY(lines[0].find("\"Test\"") != std::string::npos);
            if (script == "kind_endpoints.py")
                QVERIFY(lines[0].find("\"GET " + path.toStdString()) != std::string::npos);
        }
        // test.html holds the reply of a test ping only.
        if (http) QVERIFY(!pingtide::test::FileExists(dir.File("test.html")));
        else if (peer) QVERIFY(pingtide::test::FileExists(dir.File("test.html")));

        // OK runs the same test; only a passed one ends the dialog with the kind.
        MessageBoxRecorder boxes;
        dlg->DispatchCommand(IDOK);
        QCOMPARE(dlg->result() == IDOK, accepted);
        // An accepted OK closes the dialog without a word, though Test showed a box for the same
        // address. A refused one repeats the single message.
        QCOMPARE(boxes.boxes.size(), std::size_t(accepted ? 0 : 1));
        if (accepted) {
            QVERIFY(dlg->m_kind == static_cast<EngineKind>(kind));
            QCOMPARE(QString::fromStdString(dlg->m_strUrl), QString::fromStdString(base) + path);
        }
        dlg->DestroyWindow();
    }

    // While the engine takes its time, the busy window is up, the dialog takes
    // no input (Escape included) and events are still handled.
    void busyWindowWhileTesting() {
        PeerProcess& engine = Engine();
        QVERIFY(engine.Port() > 0);
        TempDir dir;
        auto dlg = OpenDialog(dir);
        MessageBoxRecorder boxes;
        Type(*dlg, QString::fromStdString(engine.BaseUrl()) + "/slow/2");

        int ticks = 0;
        // "disabled" starts as true and is combined with each tick, so a single tick that finds
        // the dialog enabled turns it false for good. Without any tick it would stay true and
        // prove nothing, which is why ticks > 0 is checked as well.
        bool sawBusy = false, disabled = true;
        QString caption, label;
        QTimer timer;
        // The timer can only fire if the dialog handles events while it waits for the engine. If
        // the wait blocked the thread, ticks would remain 0.
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // Ticks outside the test are ignored, as the dialog is rightly enabled then and would
            // spoil the result.
            if (!dlg->IsTesting()) return;
            ++ticks;
            disabled = disabled && !dlg->isEnabled();
            // The dialog hands out no pointer to its busy window, so the window is looked for
            // among all top-level widgets. qobject_cast gives null for the others.
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* busy = qobject_cast<CBusyDlg*>(w);
                if (busy && busy->isVisible()) {
                    sawBusy = true;
                    caption = busy->windowTitle();
                    label = busy->Label();
                    busy->DispatchCommand(IDCANCEL);  // has no effect on the test
                }
            }
            dlg->close();  // the close box waits for the end of the test too
        });
        timer.start(50);
        // Returns only when the test has ended, so the timer does all its work inside this call.
        dlg->DispatchCommand(CAddEngineDlg::IDC_TEST);
        timer.stop();

        QVERIFY(ticks > 0);
        QVERIFY(sawBusy);
        QVERIFY(disabled);
        QCOMPARE(caption, QStringLiteral("Verifying Ping Site .."));
        QCOMPARE(label, QStringLiteral("Testing ping site .."));
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        // Cancel in the busy window and the attempts to close the dialog came at each tick, yet
        // the test ran to its end and gave the normal verdict.
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("Congratulations! This is a valid blog search engine to ping!"));
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->isEnabled());
        // The busy window may still exist after the test; it only has to be hidden.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* busy = qobject_cast<CBusyDlg*>(w)) QVERIFY(!busy->isVisible());
        }
        dlg->DestroyWindow();
    }
};

// Supplies main() with the application object that widgets need. The .moc include must follow
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same file.
QTEST_MAIN(AddEngineTest)
#include "addengine_test.moc"
