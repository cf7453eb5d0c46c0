// The window layer: templates and the builder, the dialog base, message
// boxes, the open-file dialog, stored values, and work handed to the UI thread.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <cmath>
#include <thread>

#include "LayerHooks.h"
#include "gui/controls/CHyperLink.h"
#include "gui/controls/CLinkLabel.h"
#include "gui/controls/CXPButton.h"
#include "gui/platform/CAnimateCtrl.h"
#include "gui/platform/CDialog.h"
#include "gui/platform/DialogBuilder.h"
#include "gui/platform/Background.h"
#include "gui/platform/Resources.h"
#include "gui/platform/Settings.h"

namespace pingtide::res {
// Checks the layer that the dialogs stand on, from a template holding every control kind tested
// here. ProbeDlg is built from that template and counts the calls to its handlers, so tests can
// compare the builder's widgets with the template's numbers and follow a dialog from its opening
// to its result. Further tests replace the answers of message boxes and file dialogs through
// recorders, and check stored values by reading the files as plain text. Those files lie in a
// temporary folder set up in initTestCase and shared by all tests of the run, so values written by
// one test are still there for the next.
PINGTIDE_DIALOG_TEMPLATE(9100){9100,
                               "Layer Test",
                               200,
                               120,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               "MS Sans Serif",
                               8,
                               {
                                   {-1, ControlKind::GroupBox, "Group", 4, 4, 192, 60},
                                   {1001, ControlKind::Static, "Label", 10, 14, 50, 8, SS_RIGHT},
                                   {1002, ControlKind::Edit, "abc", 10, 24, 80, 14, ES_AUTOHSCROLL},
                                   {1003, ControlKind::Edit, "", 100, 24, 80, 30, ES_MULTILINE | ES_READONLY},
                                   {1004, ControlKind::CheckBox, "Check", 10, 42, 50, 10},
                                   {1005, ControlKind::ListView, "", 10, 66, 90, 40, LVS_REPORT | LVS_SINGLESEL},
                                   {1006, ControlKind::ListBox, "", 104, 66, 40, 40},
                                   {1007, ControlKind::ProgressBar, "", 148, 66, 40, 8},
                                   {1008, ControlKind::Animation, "", 148, 76, 20, 20, ACS_CENTER},
                                   {1009, ControlKind::Picture, "", 170, 76, 20, 20, SS_ICON, 128},
                                   {1010, ControlKind::Browser, "", 60, 100, 30, 12},
                                   {1011, ControlKind::HyperLink, "Help", 100, 100, 20, 8},
                                   {1012, ControlKind::LinkLabel, "Pingtide", 124, 100, 30, 8},
                                   {1013, ControlKind::XPButton, "&Go", 160, 100, 36, 14, WS_DISABLED},
                                   {1014, ControlKind::ComboBox, "", 60, 86, 40, 12},
                                   {3, ControlKind::Button, "&Other", 10, 100, 40, 14, WS_HIDDEN},
                                   {1, ControlKind::Button, "OK", 100, 40, 40, 14, BS_DEFPUSHBUTTON},
                                   {2, ControlKind::Button, "Cancel", 150, 40, 40, 14},
                               }};
}  // namespace pingtide::res

PINGTIDE_USE_DIALOG_TEMPLATE(9100);

using namespace pingtide::gui;
using pingtide::test::MessageBoxRecorder;
using pingtide::test::OpenFileRecorder;

namespace {

// A dialog that counts what its virtual handlers saw.
class ProbeDlg : public CDialog {
public:
    ProbeDlg() : CDialog(9100) {}
    // Counts, then leaves the real work to the base class.
    bool OnInitDialog() override {
        ++inits;
        return CDialog::OnInitDialog();
    }
    // With acceptOk false the base class is not called, and the dialog stays open: this is how a
    // dialog refuses OK.
    void OnOK() override {
        ++oks;
        if (acceptOk) CDialog::OnOK();
    }
    int inits = 0;
    int oks = 0;
    bool acceptOk = true;
};

// Clicks the button with this id of the active modal dialog once its loop runs.
void ClickLater(CDialog& dlg, int id) {
    // Has to be called before DoModal, which does not return until the dialog ends. A timer of 0
    // ms fires as soon as the modal loop handles events; with dlg as its context it is dropped if
    // the dialog is gone by then.
    QTimer::singleShot(0, &dlg, [&dlg, id] { dlg.Item<QAbstractButton>(id)->click(); });
}

}  // namespace

class LayerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        // Set before any test reads or writes a setting, so the user's own files are neither read
        // nor changed.
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
    }

    void mulDivRoundsHalvesAwayFromZero_data() {
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("expected");
        QTest::newRow("exact") << 8 << 6 << 4 << 12;
        // 3 * 6 / 4 is 4.5 and becomes 5; with the sign turned, -4.5 becomes -5, away from zero
        // and not up to -4.
        QTest::newRow("half up") << 3 << 6 << 4 << 5;     // 4.5
        QTest::newRow("below half") << 5 << 5 << 4 << 6;  // 6.25
        QTest::newRow("negative half") << -3 << 6 << 4 << -5;
        // A divisor of 0 gives -1 instead of a crash.
        QTest::newRow("by zero") << 3 << 6 << 0 << -1;
    }
    void mulDivRoundsHalvesAwayFromZero() {
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, expected);
        QCOMPARE(MulDiv(a, b, c), expected);
    }

    // Works out the expected pixels from the font independently, then compares them with the
    // dialog and its controls.
    void builderConvertsDialogUnitsFromTheFont() {
        ProbeDlg dlg;
        const QFontMetrics metrics(dlg.font());
        const int letters =
            metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
        // The width of 52 letters divided by 26 is twice the average, and adding 1 before halving
        // rounds it. In whole numbers, 338 pixels give 13, then 14 / 2 = 7; 312 give 12, then 13 /
        // 2 = 6.
        const double bx = (letters / 26 + 1) / 2;
        const double by = metrics.height();
        QVERIFY(bx > 1 && by > 1);
        // A horizontal unit is a quarter of the base width and a vertical one an eighth of the
        // base height: with a base of 6, 200 units across are 300 pixels.
        auto px = [](int du, double base, int per) { return static_cast<int>(std::lround(du * base / per)); };

        QCOMPARE(dlg.size(), QSize(px(200, bx, 4), px(120, by, 8)));
        for (const auto& c : dlg.GetTemplate().controls) {
            if (c.kind == pingtide::res::ControlKind::HyperLink) continue;  // fits its text
            // The group box has the id -1, so it is found by its type; the template holds only
            // one.
            QWidget* w = c.id == -1 ? dlg.findChild<QGroupBox*>() : dlg.GetDlgItem(c.id);
            QVERIFY2(w, qPrintable(QString::number(c.id)));
            // Position and size are rounded separately. With a base width of 7, x = 10 gives 17.5
            // and so 18, and a width of 50 gives 87.5 and so 88; rounding the right edge instead
            // would give a different width.
            QCOMPARE(w->geometry(), QRect(px(c.x, bx, 4), px(c.y, by, 8), px(c.cx, bx, 4), px(c.cy, by, 8)));
        }
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Layer Test"));
    }

    void builderMakesEachKindWithItsIdAsObjectName() {
        ProbeDlg dlg;
        struct Case {
            int id;
            // A plain function pointer is enough, as the lambdas below capture nothing.
            bool (*isKind)(QWidget*);
        };
        const Case cases[] = {
            {1001, [](QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; }},
            {1002, [](QWidget* w) { return qobject_cast<QLineEdit*>(w) != nullptr; }},
            {1003, [](QWidget* w) { return qobject_cast<QPlainTextEdit*>(w) != nullptr; }},
            {1004, [](QWidget* w) { return qobject_cast<QCheckBox*>(w) != nullptr; }},
            {1005, [](QWidget* w) { return qobject_cast<QTreeWidget*>(w) != nullptr; }},
            {1006, [](QWidget* w) { return qobject_cast<QListWidget*>(w) != nullptr; }},
            {1007, [](QWidget* w) { return qobject_cast<QProgressBar*>(w) != nullptr; }},
            {1008, [](QWidget* w) { return qobject_cast<CAnimateCtrl*>(w) != nullptr; }},
            {1009, [](QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; }},
            {1010, [](QWidget* w) { return qobject_cast<QTextBrowser*>(w) != nullptr; }},
            {1011, [](QWidget* w) { return qobject_cast<CHyperLink*>(w) != nullptr; }},
            {1012, [](QWidget* w) { return qobject_cast<CLinkLabel*>(w) != nullptr; }},
            {1013, [](QWidget* w) { return qobject_cast<CXPButton*>(w) != nullptr; }},
            {1014,
             [](QWidget* w) {
                 auto* combo = qobject_cast<QComboBox*>(w);
                 // The template's combo box is a pure choice list, so typing into it must not be
                 // possible.
                 return combo != nullptr && !combo->isEditable();
             }},
            {1, [](QWidget* w) { return qobject_cast<QPushButton*>(w) != nullptr; }},
        };
        for (const Case& c : cases) {
            // The object name is "ctl_" followed by the id, for instance ctl_1001.
            QWidget* w = dlg.findChild<QWidget*>(QStringLiteral("ctl_%1").arg(c.id));
            QVERIFY2(w, qPrintable(QString::number(c.id)));
            // Searching by name, GetDlgItem and ControlId must agree on the same widget and id.
            QCOMPARE(dlg.GetDlgItem(c.id), w);
            QCOMPARE(ControlId(w), c.id);
            QVERIFY2(c.isKind(w), qPrintable(QString::number(c.id)));
        }
        QCOMPARE(dlg.GetDlgItem(4242), nullptr);
        // Item checks the type: the control exists, but asking for the wrong class gives null.
        QCOMPARE(dlg.Item<QLineEdit>(1001), nullptr);  // a label is not an edit
        QVERIFY(dlg.findChild<QGroupBox*>(QStringLiteral("ctl_-1")));
    }

    void builderAppliesStyles() {
        ProbeDlg dlg;
        // Of the two buttons, only the one with BS_DEFPUSHBUTTON in the template reacts as the
        // default.
        QVERIFY(dlg.Item<QPushButton>(1)->isDefault());
        QVERIFY(!dlg.Item<QPushButton>(2)->isDefault());
        QVERIFY(!dlg.Item<QWidget>(1013)->isEnabled());
        // The dialog was never shown, so isVisible() would be false for every control; isHidden()
        // tells whether the control itself is hidden.
        QVERIFY(dlg.Item<QWidget>(3)->isHidden());
        QVERIFY(!dlg.Item<QWidget>(1)->isHidden());
        QVERIFY(dlg.Item<QPlainTextEdit>(1003)->isReadOnly());
        QVERIFY(!dlg.Item<QLineEdit>(1002)->isReadOnly());
        QVERIFY(dlg.Item<QLabel>(1001)->alignment() & Qt::AlignRight);
        QCOMPARE(dlg.Item<QTreeWidget>(1005)->selectionMode(), QAbstractItemView::SingleSelection);
        // The template names picture 128 for this control, and the builder must have loaded it.
        QVERIFY(!dlg.Item<QLabel>(1009)->pixmap().isNull());
        QCOMPARE(dlg.GetDlgItemText(1002), QStringLiteral("abc"));
        // The same call serves the edit of several lines, and the line break is kept.
        dlg.SetDlgItemText(1003, QStringLiteral("two\nlines"));
        QCOMPARE(dlg.Item<QPlainTextEdit>(1003)->toPlainText(), QStringLiteral("two\nlines"));
    }

    void templatesOfTheLayerAreRegistered() {
        for (int id : {100, 146, 9100})
            QVERIFY2(pingtide::res::FindDialogTemplate(id), qPrintable(QString::number(id)));
        // An unknown id gives null, so callers can test for it.
        QCOMPARE(pingtide::res::FindDialogTemplate(31337), nullptr);
    }

    void doModalEndsWithTheButtonPressed_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << IDOK << IDOK;
        QTest::newRow("Cancel") << IDCANCEL << IDCANCEL;
    }
    void doModalEndsWithTheButtonPressed() {
        QFETCH(int, button);
        QFETCH(int, expected);
        ProbeDlg dlg;
        ClickLater(dlg, button);
        QCOMPARE(dlg.DoModal(), expected);
        // DoModal runs OnInitDialog exactly once.
        QCOMPARE(dlg.inits, 1);
        // Cancel does not pass through OnOK.
        QCOMPARE(dlg.oks, button == IDOK ? 1 : 0);
        QVERIFY(!dlg.isVisible());
    }

    void escapeAndCloseBoxCancel() {
        ProbeDlg dlg;
        // Started before DoModal, as in ClickLater, because the key has to arrive while the modal
        // loop runs.
        QTimer::singleShot(0, &dlg, [&dlg] { QTest::keyClick(&dlg, Qt::Key_Escape); });
        QCOMPARE(dlg.DoModal(), IDCANCEL);

        // A new dialog for the second way, since the first one has already ended.
        ProbeDlg closed;
        QTimer::singleShot(0, &closed, [&closed] { closed.close(); });
        QCOMPARE(closed.DoModal(), IDCANCEL);
    }

    void onOkMayRefuseToEnd() {
        ProbeDlg dlg;
        dlg.acceptOk = false;
        bool stillOpen = false;
        QTimer::singleShot(0, &dlg, [&] {
            dlg.Item<QAbstractButton>(IDOK)->click();  // refused
            // click() runs its handler before it returns, so this already shows the outcome of the
            // refused OK.
            stillOpen = dlg.isVisible();
            // Ends the modal loop, which would otherwise go on after the refusal. DoModal returns
            // the code as given, here 77, even though it belongs to no button.
            dlg.EndDialog(77);
        });
        QCOMPARE(dlg.DoModal(), 77);
        QCOMPARE(dlg.oks, 1);
        QVERIFY(stillOpen);
    }

    void handlersAreConnectedById() {
        ProbeDlg dlg;
        int other = 0, okReplaced = 0, doubleClicks = 0, selections = 0, edits = 0;
        dlg.OnCommand(3, [&] { ++other; });
        // A handler set for IDOK replaces OnOK, and as this one does not end the dialog, the click
        // leaves it open.
        dlg.OnCommand(IDOK, [&] { ++okReplaced; });
        dlg.OnDoubleClick(1005, [&] { ++doubleClicks; });
        dlg.OnSelChange(1005, [&] { ++selections; });
        dlg.OnEditChange(1002, [&] { ++edits; });
        dlg.Create();
        dlg.show();

        dlg.Item<QAbstractButton>(3)->click();
        dlg.Item<QAbstractButton>(IDOK)->click();
        QCOMPARE(other, 1);
        QCOMPARE(okReplaced, 1);
        QCOMPARE(dlg.oks, 0);  // the handler took the place of OnOK
        QVERIFY(dlg.isVisible());

        auto* view = dlg.Item<QTreeWidget>(1005);
        view->setColumnCount(1);
        // The view takes ownership of the item and deletes it.
        view->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("row")}));
        view->setCurrentItem(view->topLevelItem(0));
        // One change of the current row is reported once.
        QCOMPARE(selections, 1);
        // A double-click on the empty area below the row is reported too.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, QPoint(5, view->viewport()->height() - 3));
        // The click goes to the viewport, the part of the view that receives mouse events, near
        // its lower edge.
        QCOMPARE(doubleClicks, 1);
        // Only the left button's double-click is one.
        QTest::mouseDClick(view->viewport(), Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseDClick(view->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
        QCOMPARE(doubleClicks, 1);

        dlg.Item<QLineEdit>(1002)->setText(QStringLiteral("changed"));
        // A text set by the program counts as a change, not only typing.
        QCOMPARE(edits, 1);
        dlg.DestroyWindow();
        QVERIFY(!dlg.isVisible());
    }

    void messageBoxHookSeesTheRequestAndAnswers() {
        // The recorder is given the answer in advance, so MessageBox returns at once and nobody
        // has to click.
        MessageBoxRecorder recorder({IDNO});
        QWidget owner;
        const int answer = MessageBox(&owner, QStringLiteral("Really?"), QStringLiteral("Pingtide"), MsgIcon::Question,
                                      MsgButtons::YesNo);
        QCOMPARE(answer, IDNO);
        QCOMPARE(recorder.boxes.size(), std::size_t(1));
        QCOMPARE(recorder.boxes[0].parent, &owner);
        QCOMPARE(recorder.boxes[0].text, QStringLiteral("Really?"));
        QCOMPARE(recorder.boxes[0].caption, QStringLiteral("Pingtide"));
        QCOMPARE(recorder.boxes[0].icon, MsgIcon::Question);
        QCOMPARE(recorder.boxes[0].buttons, MsgButtons::YesNo);
        MessageBeep();
        // Boxes and beeps are kept in one list, in the order in which they came.
        QCOMPARE(recorder.events, QStringList({"box", "beep"}));
    }

    void openFileHookAnswers() {
        // The path is only an answer: the file need not exist, as no dialog is shown.
        OpenFileRecorder recorder(QStringLiteral("/tmp/blogs.txt"));
        const QString chosen = GetOpenFileName(
            {nullptr, QStringLiteral("*.txt"), QStringLiteral("txt"), {QStringLiteral("Text Files (*.txt)")}});
        QCOMPARE(chosen, QStringLiteral("/tmp/blogs.txt"));
        QCOMPARE(recorder.requests.size(), std::size_t(1));
        QCOMPARE(recorder.requests[0].defaultExtension, QStringLiteral("txt"));
        QCOMPARE(recorder.requests[0].filters, QStringList{QStringLiteral("Text Files (*.txt)")});
    }

    void settingsLiveInTheGeneralGroup() {
        QCOMPARE(SettingsFilePath(), m_config.path() + QStringLiteral("/Pingtide/Pingtide.conf"));
        // Nothing is stored under this name yet, so the given default comes back.
        QCOMPARE(ReadSettingInt(QStringLiteral("m_bFirstTimeNotice"), 1), 1);
        QVERIFY(WriteSettingInt(QStringLiteral("m_bFirstTimeNotice"), 0));
        QVERIFY(WriteSetting(QStringLiteral("UpgradeDate"), QStringLiteral("7 29 2009")));
        // The default is still 1, so the 0 can only be the stored value.
        QCOMPARE(ReadSettingInt(QStringLiteral("m_bFirstTimeNotice"), 1), 0);
        QCOMPARE(ReadSetting(QStringLiteral("UpgradeDate")), QStringLiteral("7 29 2009"));

        // Read as plain text and not through the settings calls: this shows the exact form, and
        // that the values are on disk once the write has returned.
        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("[General]")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("m_bFirstTimeNotice=0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("UpgradeDate=7 29 2009")), qPrintable(text));
    }

    // A relative XDG_CONFIG_HOME does not count (the command line, through
    // the same core module, reads the same file).
    void relativeConfigHomeMeansHomeConfig() {
        const QByteArray oldHome = qgetenv("HOME");
        qputenv("HOME", m_config.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", "relative/config");
        // Both paths are fetched first and the variables put back before anything is compared,
        // because a failed QCOMPARE leaves the function at once and would keep the changed HOME
        // for later tests.
        const QString settings = SettingsFilePath();
        const QString geometry = GeometryFilePath();
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        qputenv("HOME", oldHome);
        // The relative value is ignored and .config under HOME used instead, for the settings as
        // well as for the geometry.
        QCOMPARE(settings, m_config.path() + QStringLiteral("/.config/Pingtide/Pingtide.conf"));
        QCOMPARE(geometry, m_config.path() + QStringLiteral("/.config/Pingtide/pingtide.ini"));
    }

    void vendorSiteDefaultsAndIsRead() {
        QCOMPARE(VendorSite(), QStringLiteral("https://www.pingtide.example"));
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QStringLiteral("http://127.0.0.1:8080/")));
        // The slash at the end is cut when the value is read; the file, checked below, keeps it as
        // written.
        QCOMPARE(VendorSite(), QStringLiteral("http://127.0.0.1:8080"));
        // Plain INI, as readers without Qt expect it.
        QFile file(SettingsFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(file.readAll()).contains(QStringLiteral("\nVendorSite=http://127.0.0.1:8080/\n")));
        file.close();
        // An empty value counts as not set, so the default applies again, for later tests too.
        QVERIFY(WriteSetting(QStringLiteral("VendorSite"), QString()));
        QCOMPARE(VendorSite(), QStringLiteral("https://www.pingtide.example"));
    }

    void geometryLivesInTheWindowsSection() {
        QVERIFY(WriteGeometryInt(QStringLiteral("138d"), QStringLiteral("CX"), 640));
        QCOMPARE(ReadGeometryInt(QStringLiteral("138d"), QStringLiteral("CX"), 0), 640);
        // CY was never written, so the default -1 comes back although its section exists.
        QCOMPARE(ReadGeometryInt(QStringLiteral("138d"), QStringLiteral("CY"), -1), -1);
        QFile file(GeometryFilePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("[138d]\nCX=640")), qPrintable(text));
    }

    void runOnUiThreadRunsThereAndWaits() {
        std::atomic<bool> done{false};
        // Neither this nor value is atomic: the worker looks at value only after RunOnUiThread has
        // returned, and this thread reads both after the join.
        QThread* ranOn = nullptr;
        int value = 0;
        std::thread worker([&] {
            RunOnUiThread([&] {
                ranOn = QThread::currentThread();
                value = 42;
            });
            // The call returned only after the work was done.
            if (value == 42) done = true;
        });
        // The worker is waiting for this thread, so events must be handled here. Joining first
        // would leave each thread waiting for the other.
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
        worker.join();
        QCOMPARE(ranOn, qApp->thread());
        QVERIFY(IsUiThread());
    }

    void picturesAreCompiledIn() {
        for (int id : {128, 129, 130, 131}) QVERIFY2(!ResourcePath(id).isEmpty(), qPrintable(QString::number(id)));
        // The exact size shows that the picture was really decoded, not merely found.
        QCOMPARE(LoadResourcePixmap(131).size(), QSize(330, 190));
        // An unknown id gives an empty path and a null pixmap.
        QVERIFY(ResourcePath(4321).isEmpty());
        QVERIFY(LoadResourcePixmap(4321).isNull());
    }

private:
    // As a member it lasts through all tests, and the folder is removed together with the test
    // object.
    QTemporaryDir m_config;
};

QTEST_MAIN(LayerTest)
#include "layer_test.moc"
