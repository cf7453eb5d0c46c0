// The resizable dialog base with its rules and profile, the About dialog,
// the splash window and the link label.
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "LayerHooks.h"
#include "TestVersion.h"
#include "gui/controls/CAboutDlg.h"
#include "gui/controls/CLinkLabel.h"
#include "gui/controls/CResizableDlg.h"
#include "gui/controls/CSplashDlg.h"
#include "gui/platform/Settings.h"

namespace pingtide::res {
// The six controls match the ids that RulesDlg gives rules to, one for each kind of movement under
// test. The style has no WS_THICKFRAME, so resizing must come from the dialog base and not from
// the template.
PINGTIDE_DIALOG_TEMPLATE(9300){9300,
                               "Resizable",
                               200,
                               100,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               "MS Sans Serif",
                               8,
                               {
                                   {10, ControlKind::ListBox, "", 7, 7, 100, 50},
                                   {11, ControlKind::Button, "Down", 7, 70, 40, 14},
                                   {12, ControlKind::Button, "Corner", 150, 70, 40, 14},
                                   {13, ControlKind::Static, "Fixed", 120, 7, 40, 8},
                                   {14, ControlKind::Static, "Wide", 120, 20, 40, 8},
                                   {15, ControlKind::Static, "Tall", 120, 35, 40, 8},
                               }};
}  // namespace pingtide::res

PINGTIDE_USE_DIALOG_TEMPLATE(9300);

using namespace pingtide::gui;

namespace {

// A minimal dialog that adds resize rules to the template above, with one control for each
// combination of flags that the geometry test compares.
class RulesDlg : public CResizableDlg {
public:
    RulesDlg() : CResizableDlg(9300) {}
    bool OnInitDialog() override {
        // The base runs first so that its setup is done before the rules are added, and its result
        // is passed on unchanged.
        const bool result = CResizableDlg::OnInitDialog();
        AddResizeRule(10, RESIZE_SIZE_X | RESIZE_SIZE_Y);
        AddResizeRule(11, RESIZE_MOVE_Y);
        AddResizeRule(12, RESIZE_MOVE_X | RESIZE_MOVE_Y);
        AddResizeRule(13, 0);                              // stores nothing
        AddResizeRule(14, RESIZE_SIZE_X | RESIZE_MOVE_X);  // size wins
        AddResizeRule(15, RESIZE_MOVE_Y | RESIZE_SIZE_Y);  // size wins
        AddResizeRule(99, RESIZE_MOVE_X);                  // no such control: skipped
        return result;
    }
};

QString ProfileText() {
    QFile file(GeometryFilePath());
    // A profile that can't be opened reads as empty text, so a test that looks for missing keys
    // also passes when nothing has been written at all.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// These tests follow a dialog size from the resize to the stored profile and check the geometry of
// the controls on the way. The size is kept under a section named after the template id, with CX
// for the width and CY for the height. Closing the window, or destroying the object, is what
// writes it, so the tests read the profile after that point.
class ResizableTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before each test function, so a size saved by one test can't be found by
    // the next.
    void init() {
        // The new directory is made before reset removes the old one, so two tests in a row never
        // share a path.
        m_config.reset(new QTemporaryDir);
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    }

    void sizeSectionIsTheTemplateIdInLowerCaseHex() {
        RulesDlg dlg;
        // The template id 9300 is 2*4096 + 4*256 + 5*16 + 4, which gives 2454 in hex. For the
        // About dialog, 64 in hex is 100.
        QCOMPARE(dlg.GetSizeSection(), QStringLiteral("2454"));
        CAboutDlg about;
        QCOMPARE(about.GetSizeSection(), QStringLiteral("64"));
    }

    void rulesMoveAndStretchControls() {
        RulesDlg dlg;
        dlg.Create();
        dlg.show();
        QCOMPARE(dlg.RuleCount(), std::size_t(6));
        // The rectangles are taken after show, so they are the positions from which the resize
        // below starts.
        QMap<int, QRect> before;
        for (int id : {10, 11, 12, 13, 14, 15}) before[id] = dlg.GetDlgItem(id)->geometry();

        // The two amounts differ, so a rule that mixed up width and height would give a wrong
        // rectangle.
        const int dx = 40, dy = 30;
        dlg.resize(dlg.width() + dx, dlg.height() + dy);
        // adjusted keeps the top left corner and moves the bottom right one, so this control must
        // grow by 40 and 30. translated, used for the next two, keeps the size and moves the whole
        // rectangle.
        QCOMPARE(dlg.GetDlgItem(10)->geometry(), before[10].adjusted(0, 0, dx, dy));
        QCOMPARE(dlg.GetDlgItem(11)->geometry(), before[11].translated(0, dy));
        QCOMPARE(dlg.GetDlgItem(12)->geometry(), before[12].translated(dx, dy));
        QCOMPARE(dlg.GetDlgItem(13)->geometry(), before[13]);
        // This control has both the size and the move flag for X. It must become 40 wider with its
        // left edge unmoved, and not shift by 40 as well.
        QCOMPARE(dlg.GetDlgItem(14)->geometry(), before[14].adjusted(0, 0, dx, 0));
        QCOMPARE(dlg.GetDlgItem(15)->geometry(), before[15].adjusted(0, 0, 0, dy));

        // Shrinking moves them back.
        dlg.resize(dlg.width() - dx, dlg.height() - dy);
        // Taking away the same amounts must give back the exact rectangles, with no drift left
        // over from the growth.
        for (int id : {10, 11, 12, 13, 14, 15}) QCOMPARE(dlg.GetDlgItem(id)->geometry(), before[id]);
        dlg.DestroyWindow();
    }

    void minimumSizeIsTheCreatedSizeLessMargins() {
        RulesDlg dlg;
        dlg.Create();
        dlg.show();
        const QSize created = dlg.CreatedOuterSize();
        QVERIFY(created.width() > CResizableDlg::kShrinkWidth);
        // minimumSize leaves out the window frame while CreatedOuterSize includes it. The
        // difference is added below so that outer sizes are compared with outer sizes.
        const QSize frame = dlg.frameGeometry().size() - dlg.size();
        QCOMPARE(dlg.minimumSize() + frame, created - QSize(CResizableDlg::kShrinkWidth, CResizableDlg::kShrinkHeight));
        // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the dialog may grow freely.
        QVERIFY(dlg.maximumWidth() >= QWIDGETSIZE_MAX);
        QVERIFY(dlg.findChild<QSizeGrip*>());
        dlg.DestroyWindow();
    }

    void resizedDialogWritesItsOuterSize() {
        RulesDlg dlg;
        dlg.Create();
        dlg.show();
        dlg.resize(dlg.width() + 25, dlg.height() + 15);
        QVERIFY(dlg.IsSized());
        // The outer size is read before the window goes, because that is the value DestroyWindow
        // has to store.
        const QSize outer = dlg.frameGeometry().size();
        dlg.DestroyWindow();
        // The default of -1 can't equal a real width, so a missing key fails the comparison.
        QCOMPARE(ReadGeometryInt(QStringLiteral("2454"), QStringLiteral("CX"), -1), outer.width());
        QCOMPARE(ReadGeometryInt(QStringLiteral("2454"), QStringLiteral("CY"), -1), outer.height());
        // Destroying the window also clears the sized mark, so it does not carry over to a later
        // window of the same object.
        QVERIFY(!dlg.IsSized());
    }

    void unresizedDialogWritesNothing() {
        {
            RulesDlg dlg;
            dlg.Create();
            dlg.show();
            // Showing a window can queue resize events of its own. They are delivered here,
            // because they must not count as a resize by the user.
            QCoreApplication::processEvents();
            QVERIFY(!dlg.IsSized());
            dlg.DestroyWindow();
        }
        {
            CAboutDlg about;
            // DoModal blocks, so the click is queued first and runs inside the dialog's event
            // loop. Passing the dialog as context drops the timer if the dialog is gone.
            QTimer::singleShot(0, &about, [&about] { about.Item<QPushButton>(1)->click(); });
            QCOMPARE(about.DoModal(), IDOK);
        }
        // One look at the profile covers both dialogs, since they save to different sections of
        // the same file.
        QVERIFY2(!ProfileText().contains(QStringLiteral("CX")), qPrintable(ProfileText()));
    }

    void restoringAMinimisedDialogCountsAsAResize() {
        RulesDlg dlg;
        dlg.Create();
        dlg.show();
        dlg.setWindowState(Qt::WindowMinimized);
        dlg.setWindowState(Qt::WindowNoState);
        // The size is the same as before minimising, yet the state change alone marks the dialog
        // as sized, and so its width is saved below.
        QVERIFY(dlg.IsSized());
        dlg.DestroyWindow();
        QCOMPARE(ReadGeometryInt(QStringLiteral("2454"), QStringLiteral("CX"), -1), dlg.frameGeometry().width());
    }

    // DestroyWindow is not called here: the size has to be written when the dialog object leaves
    // the inner block.
    void destroyingTheObjectSavesToo() {
        {
            RulesDlg dlg;
            dlg.Create();
            dlg.show();
            dlg.resize(dlg.width() + 10, dlg.height());
        }
        // The dialog no longer exists, so its width can't be compared. A positive value is enough
        // to tell a stored size from the default of -1.
        QVERIFY(ReadGeometryInt(QStringLiteral("2454"), QStringLiteral("CX"), -1) > 0);
    }

    void aboutDialogShowsTheProgram() {
        CAboutDlg about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About Pingtide"));
        QStringList texts;
        // The test knows no id for the version label, so it collects the text of every label and
        // looks for the expected line among them.
        for (auto* label : about.findChildren<QLabel*>()) texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Pingtide Version ") + QString::fromUtf8(pingtide::test::kTestVersion)));
        QVERIFY(about.Item<QPushButton>(1)->isDefault());
        QVERIFY(about.findChild<QSizeGrip*>());

        // It can be resized though the template has no sizing border; the
        // controls stay; the size goes to section "64".
        QSize outer;
        // These locals are filled by the timer's lambda while DoModal runs. They are captured by
        // reference and outlive the call, so they can be checked afterwards.
        QRect okBefore, okAfter;
        QTimer::singleShot(0, &about, [&] {
            okBefore = about.GetDlgItem(1)->geometry();
            about.resize(about.width() + 30, about.height() + 20);
            okAfter = about.GetDlgItem(1)->geometry();
            outer = about.frameGeometry().size();
            // Escape ends the modal loop, and without it DoModal would not return. It also shows
            // that a cancelled dialog still saves its size.
            QTest::keyClick(&about, Qt::Key_Escape);
        });
        QCOMPARE(about.DoModal(), IDCANCEL);
        QCOMPARE(okAfter, okBefore);
        QCOMPARE(ReadGeometryInt(QStringLiteral("64"), QStringLiteral("CX"), -1), outer.width());
        QCOMPARE(ReadGeometryInt(QStringLiteral("64"), QStringLiteral("CY"), -1), outer.height());
    }

    void splashHidesAfterItsTimeOrAClick() {
        QWidget owner;
        owner.setGeometry(5, 5, 120, 90);  // a window not yet placed where it will be
        CSplashDlg* splash = CSplashDlg::ShowSplash(&owner, 50);
        QVERIFY(splash->isVisible());
        // Centred on the screen, not over its owner.
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // QRect::center rounds down for even sizes, so a centred window may be a pixel off in each
        // direction. The Manhattan distance adds both, hence 2.
        QVERIFY2((splash->frameGeometry().center() - screenCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2")
                                .arg(splash->frameGeometry().center().x())
                                .arg(splash->frameGeometry().center().y())));
        QVERIFY(splash->windowFlags() & Qt::FramelessWindowHint);
        const auto* picture = splash->findChild<QLabel*>();
        QVERIFY(picture && !picture->pixmap().isNull());
        // The window is the picture at its own size, nothing beside it.
        QCOMPARE(splash->size(), picture->pixmap().size());
        QCOMPARE(picture->geometry(), QRect(QPoint(0, 0), splash->size()));
        // grab paints the window as the user would see it. One pixel near the top left and one
        // near the bottom right are compared with the picture, so a shifted or scaled picture is
        // likely to show.
        const QImage shown = splash->grab().toImage();
        const QImage own = picture->pixmap().toImage();
        QCOMPARE(shown.pixelColor(5, 5), own.pixelColor(5, 5));
        QCOMPARE(shown.pixelColor(shown.width() - 3, shown.height() - 3),
                 own.pixelColor(own.width() - 3, own.height() - 3));
        // The wait ends as soon as the splash hides, so the long limit costs time only on failure.
        // The pointer is still read then, so the splash object must outlive its hiding.
        QTRY_VERIFY_WITH_TIMEOUT(!splash->isVisible(), 30000);

        // The time is far longer than the test, so only the click can be what hides this splash.
        // The check follows at once, so hiding must happen within the click.
        CSplashDlg* clicked = CSplashDlg::ShowSplash(&owner, 600000);
        QTest::mouseClick(clicked->findChild<QLabel*>(), Qt::LeftButton, {}, QPoint(10, 10));
        QVERIFY(!clicked->isVisible());
    }

    void linkLabelOpensItsTextAndTurnsBold() {
        CLinkLabel label;
        label.setText(QStringLiteral("rpc.example.com"));
        QVERIFY(!label.IsBold());
        label.SetBold(true);
        QCOMPARE(label.font().weight(), QFont::Bold);
        label.SetBold(false);
        QCOMPARE(label.font().weight(), QFont::Normal);

        // Both recorders are set up before the click, so the attempt to open and any message box
        // are caught instead of reaching the desktop.
        pingtide::test::ShellRecorder shell(false);
        pingtide::test::MessageBoxRecorder boxes;
        QTest::mouseClick(&label, Qt::LeftButton);
        QCOMPARE(shell.opened.size(), std::size_t(1));
        // The label text has no scheme, so the address handed to the shell must be a file URL.
        QVERIFY(shell.opened[0].isLocalFile());  // a bare name is a file, not a guessed web host
        QVERIFY(boxes.boxes.empty());            // a failure shows nothing
    }

private:
    // Holds the current test's settings directory. QTemporaryDir deletes the folder when it is
    // replaced or when the test object ends.
    std::unique_ptr<QTemporaryDir> m_config;
};

QTEST_MAIN(ResizableTest)
#include "resizable_test.moc"
