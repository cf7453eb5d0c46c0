// The hyperlink control and opening URLs: binding, colours, fitting the text,
// opening with the desktop and the browser fallback, the error texts.
#include <QFile>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

#include "LayerHooks.h"
#include "gui/controls/CHyperLink.h"
#include "gui/platform/CDialog.h"
#include "gui/platform/DialogBuilder.h"
#include "gui/platform/Background.h"
#include "gui/platform/Shell.h"

namespace pingtide::res {
// Checks the link control and the URL opening behind it, on a small dialog whose links are
// left-aligned, right-aligned, centred and without a caption. OpenURL tries the desktop first and
// the $BROWSER program second; FollowLink turns a failure into a beep and a message box, and a
// success into a visited link. While a ShellRecorder is in scope it answers for the desktop and
// for program starts, and a MessageBoxRecorder does the same for boxes, so no real window or
// browser appears. One test works without the ShellRecorder and runs small scripts through PATH
// instead.
PINGTIDE_DIALOG_TEMPLATE(9200){
    9200,
    "Links",
    200,
    80,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    "MS Sans Serif",
    8,
    {
        {1001, ControlKind::HyperLink, "Help", 10, 10, 60, 8, SS_LEFT},
        {1002, ControlKind::HyperLink, "Submit your feeds", 10, 25, 150, 8, SS_RIGHT},
        {1003, ControlKind::HyperLink, "Centre", 10, 40, 150, 20, SS_CENTER | SS_CENTERIMAGE},
        {1004, ControlKind::HyperLink, "", 10, 60, 150, 8, SS_LEFT},
    }};
}  // namespace pingtide::res

PINGTIDE_USE_DIALOG_TEMPLATE(9200);

using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::ShellRecorder;

namespace {

class LinksDlg : public CDialog {
public:
    // The links are built and bound when the constructor returns, so many tests use them without
    // showing the dialog.
    LinksDlg() : CDialog(9200) {}
    CHyperLink* Link(int id) const { return Item<CHyperLink>(id); }
    // Where the template puts the control, before it was fitted to its text.
    QRect TemplateRect(int id) const {
        // Converts with the dialog's own font, as dialog units depend on it. An id that is not in
        // the template gives an empty rectangle.
        for (const auto& c : GetTemplate().controls)
            if (c.id == id) return DialogUnitsToPixels(QRect(c.x, c.y, c.cx, c.cy), DialogBaseUnits(font()));
        return {};
    }
};

// The size a fitted link should have: its text on one line, measured in the link's own font,
// underline included.
QSize TextSize(const CHyperLink* link) { return QFontMetrics(link->font()).size(Qt::TextSingleLine, link->text()); }

}  // namespace

class HyperLinkTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row, so neither the user's
    // $BROWSER nor one set by an earlier test takes part.
    void init() { qunsetenv("BROWSER"); }

    // What the user reads when a link cannot be opened: nothing on the
    // desktop takes it (no $BROWSER), or the $BROWSER program is missing.
    void failedOpenTellsWhy_data() {
        QTest::addColumn<QByteArray>("browser");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing opens it")
            << QByteArray()
            << "Can't open link:\n\nThere is no application associated\nwith the given filename extension.";
        QTest::newRow("browser missing") << QByteArray("no-such-browser-here")
                                         << "Can't open link:\n\nThe specified file was not found.";
    }
    // The two rows differ only in $BROWSER: without it there is nothing left to try, and with it
    // the program cannot be started. Each case has its own text.
    void failedOpenTellsWhy() {
        QFETCH(QByteArray, browser);
        QFETCH(QString, text);
        // An empty row leaves the variable unset, as init() left it.
        if (!browser.isEmpty()) qputenv("BROWSER", browser);
        LinksDlg dlg;
        auto* link = dlg.Link(1001);
        link->SetURL(QStringLiteral("https://www.pingtide.example/"));
        // First value: the desktop does not take the URL. Second value: a program cannot be
        // started.
        ShellRecorder shell(false, false);
        MessageBoxRecorder boxes;
        link->FollowLink();
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, text);
        QVERIFY(!link->IsVisited());
    }

    void reportOpenErrorShowsAnExclamationBox() {
        MessageBoxRecorder boxes;
        ReportOpenError(OpenResult::kNoAssociation);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].caption, QStringLiteral("Pingtide"));
        QCOMPARE(boxes.boxes[0].icon, MsgIcon::Exclamation);
        QCOMPARE(boxes.boxes[0].buttons, MsgButtons::Ok);
        QCOMPARE(boxes.boxes[0].text, OpenErrorMessage(OpenResult::kNoAssociation));
    }

    void browserFallbackIsAnArgumentVector_data() {
        QTest::addColumn<QString>("browser");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString t = QStringLiteral("http://a.example/x?y=1&z=2");
        QTest::newRow("plain") << "firefox"
                               << "firefox" << QStringList{t};
        // The URL takes the place of the placeholder and whatever follows is dropped: --new-window
        // stays, --later does not.
        QTest::newRow("quoted placeholder cut") << "firefox --new-window \"%s\" --later"
                                                << "firefox" << QStringList{"--new-window", t};
        QTest::newRow("bare placeholder cut") << "lynx -dump %s -x"
                                              << "lynx" << QStringList{"-dump", t};
        // $BROWSER may be a list separated by colons; only its first entry, w3m, is used.
        QTest::newRow("first of a list") << "w3m:links"
                                         << "w3m" << QStringList{t};
        // Quotes keep a path with a space together as the program's name, and are not part of it.
        QTest::newRow("quoted program") << "\"/opt/my browser/run\" -a"
                                        << "/opt/my browser/run" << QStringList{"-a", t};
    }
    void browserFallbackIsAnArgumentVector() {
        QFETCH(QString, browser);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        // Must be the same URL as t in the data function, which the expected arguments contain.
        const auto command = BuildBrowserCommand(browser, QStringLiteral("http://a.example/x?y=1&z=2"));
        QVERIFY(command.has_value());
        QCOMPARE(command->program, program);
        QCOMPARE(command->arguments, arguments);
    }

    void targetStaysOneArgumentAndEmptyBrowserGivesNothing() {
        // Quotes, a semicolon, a command substitution and spaces: a shell would split or run parts
        // of this, while an argument vector carries it unchanged as a single argument.
        const QString hostile = QStringLiteral("x\"; rm -rf ~; echo \"$(id) 'q'");
        const auto command = BuildBrowserCommand(QStringLiteral("sensible-browser"), hostile);
        QVERIFY(command.has_value());
        QCOMPARE(command->arguments, QStringList{hostile});
        QVERIFY(!BuildBrowserCommand(QString(), hostile).has_value());
        QVERIFY(!BuildBrowserCommand(QStringLiteral("   "), hostile).has_value());
        // Cutting at the placeholder leaves no program name, so there is no command, just as for
        // an empty or blank value.
        QVERIFY(!BuildBrowserCommand(QStringLiteral("%s"), hostile).has_value());
    }

    void openUrlTriesTheDesktopThenTheBrowser() {
        {
            // The desktop takes the URL, so no program may be started.
            ShellRecorder shell(true);
            QCOMPARE(OpenURL(QStringLiteral("https://www.pingtide.example/feedcourier.html")), OpenResult::kOpened);
            QCOMPARE(shell.opened.size(), std::size_t(1));
            QCOMPARE(shell.opened[0], QUrl(QStringLiteral("https://www.pingtide.example/feedcourier.html")));
            QVERIFY(shell.started.empty());
        }
        {
            // The desktop refuses, but starting a program would work, so the outcome depends on
            // $BROWSER alone.
            ShellRecorder shell(false, true);
            QCOMPARE(OpenURL(QStringLiteral("http://x.example/")), OpenResult::kNoAssociation);  // no $BROWSER
            qputenv("BROWSER", "mybrowser --tab");
            QCOMPARE(OpenURL(QStringLiteral("http://x.example/")), OpenResult::kOpened);
            // One start for two calls: the call made without $BROWSER started nothing.
            QCOMPARE(shell.started.size(), std::size_t(1));
            QCOMPARE(shell.started[0], (LaunchCommand{"mybrowser", {"--tab", "http://x.example/"}}));
        }
        {
            // A program that cannot be started is reported as a missing file, not as a missing
            // association.
            ShellRecorder shell(false, false);
            qputenv("BROWSER", "missing-browser");
            QCOMPARE(OpenURL(QStringLiteral("http://x.example/")), OpenResult::kFileNotFound);
        }
    }

    // Without hooks: xdg-open and the browser are real programs (small
    // scripts here, first on PATH), and their exit status is the verdict.
    void openersExitStatusDecides() {
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const QString log = bin.filePath(QStringLiteral("log"));
        // Writes a shell script that adds its own path and arguments as one line to the log and
        // exits with the given status. QString::arg fills in %1 and %2 and leaves the %s of printf
        // alone.
        auto script = [&](const QString& name, int status) {
            QFile f(bin.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("#!/bin/sh\nprintf '%s %s\\n' \"$0\" \"$*\" >> '%1'\nexit %2\n")
                        .arg(log)
                        .arg(status)
                        .toUtf8());
            // Closed before it is run: this writes out the buffer, and Linux refuses to execute a
            // file that is still open for writing.
            f.close();
            QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        };
        // Returns what ran since the last call, one line per program, and removes the log so that
        // the next call starts afresh. No log means that nothing ran.
        auto logged = [&] {
            QFile f(log);
            if (!f.open(QIODevice::ReadOnly)) return QStringList{};
            QStringList lines = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
            // The program's name without its folder, then its arguments.
            for (QString& l : lines) l = l.section(' ', 0, 0).section('/', -1) + ' ' + l.section(' ', 1);
            f.remove();
            return lines;
        };
        const QByteArray oldPath = qgetenv("PATH");
        // In front of the old path, so the scripts are found before any installed program of the
        // same name.
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + oldPath);
        const QString url = QStringLiteral("https://www.pingtide.example/a?b=c&d=%C3%A9");
        // xdg-open is given the encoded form of the URL, while the browser below is given the
        // string as it was passed to OpenURL.
        const QString sent = QUrl(url).toString(QUrl::FullyEncoded);

        script(QStringLiteral("xdg-open"), 0);
        // Exit status 0 from xdg-open counts as opened, and $BROWSER is not needed.
        QCOMPARE(OpenURL(url), OpenResult::kOpened);
        QCOMPARE(logged(), QStringList{"xdg-open " + sent});

        // Nothing opens it: the link says so and stays unvisited.
        script(QStringLiteral("xdg-open"), 3);
        {
            LinksDlg dlg;
            auto* link = dlg.Link(1001);
            link->SetURL(url);
            MessageBoxRecorder boxes;
            link->FollowLink();
            // No $BROWSER is set at this point, so the failure of xdg-open is final.
            QCOMPARE(boxes.events, QStringList({"beep", "box"}));
            QCOMPARE(boxes.boxes[0].text, OpenErrorMessage(OpenResult::kNoAssociation));
            QVERIFY(!link->IsVisited());
            QCOMPARE(logged(), QStringList{"xdg-open " + sent});
        }

        // Then $BROWSER, by its exit status too.
        script(QStringLiteral("mybrowser"), 0);
        qputenv("BROWSER", "mybrowser --new-tab");
        QCOMPARE(OpenURL(url), OpenResult::kOpened);
        // xdg-open still exits with 3, so both programs run, in this order.
        QCOMPARE(logged(), (QStringList{"xdg-open " + sent, "mybrowser --new-tab " + url}));
        script(QStringLiteral("mybrowser"), 1);
        // The browser was started but exited with 1: that is no association, unlike the program
        // below, which cannot be found at all.
        QCOMPARE(OpenURL(url), OpenResult::kNoAssociation);
        qputenv("BROWSER", "no-such-browser-here");
        QCOMPARE(OpenURL(url), OpenResult::kFileNotFound);

        // PATH belongs to the whole process, so it is put back for the tests that follow.
        qputenv("PATH", oldPath);
    }

    void localNamesOpenAsFiles() {
        QCOMPARE(TargetToUrl(QStringLiteral("/tmp/a b.html")), QUrl::fromLocalFile(QStringLiteral("/tmp/a b.html")));
        // A bare name without a scheme or folder counts as a file too.
        QVERIFY(TargetToUrl(QStringLiteral("Pingtide.html")).isLocalFile());
        QCOMPARE(TargetToUrl(QStringLiteral("http://h.example/p")).scheme(), QStringLiteral("http"));
    }

    void bindingFillsTheMissingHalf() {
        LinksDlg dlg;
        // The template gives only a caption, so binding uses it as the URL and as the tool tip.
        QCOMPARE(dlg.Link(1001)->GetURL(), QStringLiteral("Help"));  // caption becomes the target
        QVERIFY(dlg.Link(1001)->font().underline());
        QCOMPARE(dlg.Link(1001)->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(dlg.Link(1001)->toolTip(), QStringLiteral("Help"));
        QCOMPARE(dlg.Link(1001)->TextColour(), dlg.Link(1001)->LinkColour());

        // A link given a URL before binding and no caption shows the URL.
        CHyperLink loose;
        loose.SetLinkText(QStringLiteral("ignored"));  // not bound yet: nothing happens
        QVERIFY(loose.text().isEmpty());
        loose.SetURL(QStringLiteral("https://www.pingtide.example/"));
        // Before binding, SetURL only stores the target; the text stays empty.
        QVERIFY(loose.text().isEmpty());
        // Binds by hand a link that no dialog has built; now the stored URL fills in the missing
        // caption.
        loose.PreSubclassWindow();
        QCOMPARE(loose.text(), QStringLiteral("https://www.pingtide.example/"));
        QCOMPARE(loose.GetURL(), QStringLiteral("https://www.pingtide.example/"));
    }

    void fitToTextKeepsTheAlignedEdge() {
        LinksDlg dlg;
        const QRect left = dlg.TemplateRect(1001), right = dlg.TemplateRect(1002), centre = dlg.TemplateRect(1003);
        auto* l = dlg.Link(1001);
        auto* r = dlg.Link(1002);
        auto* c = dlg.Link(1003);
        // Left-aligned: the top left corner stays and the size shrinks to the text.
        QCOMPARE(l->geometry(), QRect(left.topLeft(), TextSize(l)));
        QCOMPARE(r->geometry().right(), right.right());
        QCOMPARE(r->geometry().top(), right.top());
        QCOMPARE(r->width(), TextSize(r).width());
        // Centred both ways: the middle stays (left + right unchanged).
        QCOMPARE(c->geometry().left() + c->geometry().right(), centre.left() + centre.right());
        QCOMPARE(c->geometry().top() + c->geometry().bottom(), centre.top() + centre.bottom());
        // The width may be one pixel more than the text, to keep the middle exact. A control from
        // 10 to 29 has the sum 39; a text 7 wide always gives an even sum, while a width of 8 fits
        // from 16 to 23, again 39.
        QVERIFY(c->width() - TextSize(c).width() <= 1);

        // New text on the right-aligned link: the right edge stays.
        const int rightEdge = r->geometry().right();
        // Longer than the old text, so the control has to grow to the left.
        r->SetLinkText(QStringLiteral("A much longer tagline than before"));
        r->SetURL(QStringLiteral("https://www.pingtide.example/news.html"));
        QCOMPARE(r->geometry().right(), rightEdge);
        // The width follows the shown text, not the longer URL; the URL appears only in the tool
        // tip.
        QCOMPARE(r->width(), TextSize(r).width());
        QCOMPARE(r->toolTip(), QStringLiteral("https://www.pingtide.example/news.html"));
    }

    void clickOpensAndColoursFollow() {
        LinksDlg dlg;
        dlg.show();
        auto* link = dlg.Link(1001);
        link->SetURL(QStringLiteral("https://www.pingtide.example/pingtide_addingsites.html"));
        ShellRecorder shell(true);
        // Close to the top left corner, so the click lands inside the control after it was fitted
        // to its short text.
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
        QCOMPARE(shell.opened.size(), std::size_t(1));
        QCOMPARE(shell.opened[0].toString(), QStringLiteral("https://www.pingtide.example/pingtide_addingsites.html"));
        QVERIFY(link->IsVisited());
        // Already visited, yet drawn in the active colour until the focus leaves.
        QCOMPARE(link->TextColour(), link->ActiveColour());
        QCOMPARE(link->palette().color(QPalette::WindowText), link->ActiveColour());
        QFocusEvent out(QEvent::FocusOut);
        // Sent directly, so the test does not depend on the window system really moving the focus.
        QCoreApplication::sendEvent(link, &out);
        QCOMPARE(link->TextColour(), link->VisitedColour());
    }

    void failedOpenBeepsThenReportsAndStaysUnvisited() {
        LinksDlg dlg;
        auto* link = dlg.Link(1001);
        ShellRecorder shell(false);
        MessageBoxRecorder boxes;
        link->FollowLink();
        // The recorder keeps beeps and boxes in one list, which shows that the beep comes first.
        QCOMPARE(boxes.events, QStringList({"beep", "box"}));
        QCOMPARE(boxes.boxes[0].text, OpenErrorMessage(OpenResult::kNoAssociation));
        QVERIFY(!link->IsVisited());
    }

    void spaceOpensOtherKeysDoNot() {
        LinksDlg dlg;
        auto* link = dlg.Link(1001);
        ShellRecorder shell(true);
        // Tried first, while the list is still empty, so an opening by this key could not be
        // confused with the one by Space.
        QTest::keyClick(link, Qt::Key_A);
        QVERIFY(shell.opened.empty());
        QTest::keyClick(link, Qt::Key_Space);
        QCOMPARE(shell.opened.size(), std::size_t(1));
    }

    void workerThreadChangesAreCarriedOutOnTheUiThread() {
        LinksDlg dlg;
        auto* link = dlg.Link(1002);
        std::atomic<bool> done{false};
        // Both setters are called from a thread that may not touch widgets, so the changes have to
        // be made on the window thread.
        std::thread worker([&] {
            link->SetLinkText(QStringLiteral("News from the vendor"));
            link->SetURL(QStringLiteral("https://www.pingtide.example/pingtide.html"));
            done = true;
        });
        // This keeps handling events, which the handed-over changes need. The join comes
        // afterwards because it handles none.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
        worker.join();
        QCOMPARE(link->text(), QStringLiteral("News from the vendor"));
        QCOMPARE(link->GetURL(), QStringLiteral("https://www.pingtide.example/pingtide.html"));
        QCOMPARE(link->toolTip(), QStringLiteral("https://www.pingtide.example/pingtide.html"));
        QCOMPARE(link->width(), TextSize(link).width());
    }
};

QTEST_MAIN(HyperLinkTest)
#include "hyperlink_test.moc"
