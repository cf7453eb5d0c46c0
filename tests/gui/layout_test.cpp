// Every dialog table as the builder lays it out in the desktop's font, at its
// default size and at 14 pt, at scale 1 and (the same program run again with
// QT_SCALE_FACTOR=2) at scale 2: each label's and button's text fits its
// control, and controls overlap only where the table puts one in a group box.
// Also: the pictures at scale 2, and the windows in a dark palette.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <memory>

#include "gui/controls/CHyperLink.h"
#include "gui/controls/CLinkLabel.h"
#include "gui/controls/CSplashDlg.h"
#include "gui/controls/CXPButton.h"
#include "gui/platform/CAnimateCtrl.h"
#include "gui/platform/Contrast.h"
#include "gui/platform/DialogBuilder.h"
#include "gui/platform/Resources.h"

// Builds dialogs from the registered tables and compares what the finished widgets measure with
// what the tables ask for. Build() pairs the widgets with their table rows; TextsThatDoNotFit()
// and Overlaps() walk those pairs and return readable problem lines, so a failing row shows its
// whole list at once. The application's font and palette are process-wide: a test sets them before
// Build() and puts them back afterwards, since later tests start from them. The scale is fixed
// once the program runs, so atScaleTwo() starts the program again with a chosen list of tests.
PINGTIDE_USE_DIALOG_TEMPLATE(100);
PINGTIDE_USE_DIALOG_TEMPLATE(129);
PINGTIDE_USE_DIALOG_TEMPLATE(133);
PINGTIDE_USE_DIALOG_TEMPLATE(134);
PINGTIDE_USE_DIALOG_TEMPLATE(135);
PINGTIDE_USE_DIALOG_TEMPLATE(146);
PINGTIDE_USE_DIALOG_TEMPLATE(163);
PINGTIDE_USE_DIALOG_TEMPLATE(164);
PINGTIDE_USE_DIALOG_TEMPLATE(165);
PINGTIDE_USE_DIALOG_TEMPLATE(5005);
PINGTIDE_USE_DIALOG_TEMPLATE(5006);
PINGTIDE_USE_DIALOG_TEMPLATE(5007);

using namespace pingtide;
using namespace pingtide::gui;

namespace {

// Keep this list in step with the registrations above: Build() dereferences the table it looks up
// for an id straight away.
const int kTemplateIds[] = {100, 129, 133, 134, 135, 146, 163, 164, 165, 5005, 5006, 5007};

// The dialog's controls with the table row each was made from.
struct Built {
    // Owns the widgets that controls points to. It sits on the heap, so moving a Built leaves
    // those pointers valid.
    std::unique_ptr<QWidget> dialog = std::make_unique<QWidget>();
    // The second pointer goes into the table's own list of rows, so a table must outlive the Built
    // made from it.
    std::vector<std::pair<QWidget*, const res::ControlTemplate*>> controls;
};

// The dialog is laid out in the application font in force at this call, so a test that wants
// another size sets it first.
Built Build(int id) {
    Built b;
    const res::DialogTemplate* tpl = res::FindDialogTemplate(id);
    BuildDialog(b.dialog.get(), *tpl);
    // The builder makes the controls in table order, and nothing else.
    const QList<QWidget*> made = b.dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // Pairing by index means nothing once the counts differ, so the program stops here. A QVERIFY
    // would not do: it returns without a value, and this function must return a Built.
    if (made.size() != static_cast<qsizetype>(tpl->controls.size())) qFatal("template %d: control count", id);
    // Qt lists direct children in the order they were added, so child i belongs to row i.
    for (qsizetype i = 0; i < made.size(); ++i) b.controls.push_back({made[i], &tpl->controls[std::size_t(i)]});
    return b;
}

QString Name(const QWidget* w) {
    return QStringLiteral("%1 \"%2\" %3").arg(w->objectName(), ShownText(w)).arg(QDebug::toString(w->geometry()));
}

// Where a button may draw its caption: across, inside the drawn button's
// outline, edge and 3-pixel hover frame; down, inside its outline and edge.
// A check box: beside its box. A styled button: inside its contents.
QRect CaptionRoom(const QAbstractButton* button) {
    if (qobject_cast<const QCheckBox*>(button)) {
        QStyleOptionButton option;
        option.initFrom(button);
        // initFrom() copies the rectangle, state, palette and font metrics but no text, so the
        // text is set by hand for the style to measure.
        option.text = button->text();
        return button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button);
    }
    if (qobject_cast<const CXPButton*>(button)) {
        // Across, each side loses 1 + kEdge + 3 pixels, down only 1 + kEdge. The room is therefore
        // 2 * kEdge + 8 narrower and 2 * kEdge + 2 lower than the contents rectangle.
        const int clearX = 1 + CXPButton::kEdge + 3, clearY = 1 + CXPButton::kEdge;
        return button->contentsRect().adjusted(clearX, clearY, -clearX, -clearY);
    }
    QStyleOptionButton option;
    option.initFrom(button);
    // Other buttons are drawn by the desktop's style, so the style is asked how much its frame
    // takes.
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

// Texts that do not fit, as readable lines.
QStringList TextsThatDoNotFit(const Built& b) {
    QStringList problems;
    for (const auto& [w, row] : b.controls) {
        // Taken from the control and not from the dialog, because a control may carry a font of
        // its own, as the underlined links do.
        const QFontMetrics metrics(w->font());
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            // Measured as CaptionText() gives it: in the raw text the '&' that marks an access key
            // would count as width.
            const QString caption = CXPButton::CaptionText(button->text());
            const QRect room = CaptionRoom(button);
            // A caption that is only too high is listed as well, although the line quotes the
            // widths.
            if (metrics.horizontalAdvance(caption) > room.width() || metrics.height() > room.height())
                problems << Name(w) + QStringLiteral(" caption needs %1 in %2")
                                          .arg(metrics.horizontalAdvance(caption))
                                          .arg(room.width());
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            // The title needs one average character of space on either side. A 60-pixel title with
            // 7-pixel characters needs 60 + 14 = 74, so a box 74 wide passes and one 73 wide is
            // listed.
            if (metrics.horizontalAdvance(group->title()) + 2 * metrics.averageCharWidth() > group->width())
                problems << Name(w) + QStringLiteral(" title too wide");
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            // Animations, pictures and empty labels have no text to measure.
            if (qobject_cast<CAnimateCtrl*>(w) || !label->pixmap().isNull() || label->text().isEmpty()) continue;
            const QRect room = label->contentsRect();
            const int flags =
                (label->wordWrap() ? Qt::TextWordWrap : Qt::TextSingleLine) | Qt::AlignLeft | Qt::AlignTop;
            // The measuring rectangle is as wide as the label but about a million pixels high, so
            // wrapped text can grow downwards and report its true height. A single word wider than
            // the label still shows up in the width.
            const QRect need = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label->text());
            if (need.width() > room.width() || need.height() > room.height())
                problems << Name(w) + QStringLiteral(" needs %1x%2").arg(need.width()).arg(need.height());
        }
    }
    return problems;
}

// Compares table units, not pixels, so a control that the builder widened keeps the membership the
// table gave it. Shared edges count as inside: in a group at x 7 and 100 wide, a control at x 10
// may be 97 wide (107 <= 107) but not 98.
bool InGroupBox(const res::ControlTemplate& inner, const res::ControlTemplate& group) {
    return group.kind == res::ControlKind::GroupBox && inner.x >= group.x && inner.y >= group.y &&
           inner.x + inner.cx <= group.x + group.cx && inner.y + inner.cy <= group.y + group.cy;
}

// Sibling overlaps the table does not ask for; a control the table puts in a
// group box must stay inside its frame and below its title.
QStringList Overlaps(const Built& b) {
    QStringList problems;
    for (std::size_t i = 0; i < b.controls.size(); ++i) {
        // Starting at i + 1 visits each pair once: four controls give six pairs.
        for (std::size_t j = i + 1; j < b.controls.size(); ++j) {
            const auto& [a, ra] = b.controls[i];
            const auto& [c, rc] = b.controls[j];
            // Either one of the pair can be the group box, as the table may list it before or
            // after its contents. Null means two plain siblings, which must not touch.
            const res::ControlTemplate* group = InGroupBox(*rc, *ra) ? ra : InGroupBox(*ra, *rc) ? rc : nullptr;
            if (group) {
                const QWidget* box = group == ra ? a : c;
                const QWidget* inner = group == ra ? c : a;
                // Below the title and the frame line the style draws under it.
                QStyleOptionGroupBox option;
                option.initFrom(box);
                option.text = qobject_cast<const QGroupBox*>(box)->title();
                // Only the frame and the label are requested, with no check box, so the style
                // places the title as in a group that cannot be ticked.
                option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
                const QRect title =
                    box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
                // The title is in the box's coordinates and is moved into the dialog's by adding
                // box->y(). With the box at 20 and a title in rows 0 to 15, the title ends at row
                // 35, row 36 is the frame line and 37 is the first row allowed.
                const int firstRow = box->y() + title.bottom() + 2;
                if (!box->geometry().contains(inner->geometry()) || inner->y() < firstRow)
                    problems << Name(inner) + QStringLiteral(" leaves its group box or meets its title");
            } else if (a->geometry().intersects(c->geometry())) {
                // Touching edges are no overlap: a control at x 10 and 20 wide covers 10 to 29,
                // and its neighbour may start at 30.
                problems << Name(a) + QStringLiteral(" overlaps ") + Name(c);
            }
        }
        const QWidget* w = b.controls[i].first;
        // Child geometry is relative to the dialog, hence a rectangle at 0,0 and not the dialog's
        // own position.
        if (!QRect(QPoint(0, 0), b.dialog->size()).contains(w->geometry()))
            problems << Name(w) + QStringLiteral(" reaches outside the window");
    }
    return problems;
}

QPalette DarkPalette() {
    // Derived the way a desktop theme is; the link colours stay Qt's
    // defaults (pure blue and magenta), which are hard to read on dark grey.
    QPalette dark(QColor(53, 53, 53), QColor(40, 40, 40));
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    dark.setColor(QPalette::Text, QColor(220, 220, 220));
    dark.setColor(QPalette::ButtonText, QColor(220, 220, 220));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    // Set by hand so that the check does not depend on the link colours of the desktop's theme.
    dark.setColor(QPalette::Link, QColor(0, 0, 255));
    dark.setColor(QPalette::LinkVisited, QColor(255, 0, 255));
    return dark;
}

// Dark pixels inside a drawn button's body.
int DarkCaptionPixels(CXPButton& button) {
    QImage image(button.size(), QImage::Format_RGB32);
    // Magenta has a grey value of 127, above the limit of 100 below, so a spot the button leaves
    // unpainted is not counted as caption.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    button.DrawItem(painter, button.rect(), 0);
    painter.end();
    int dark = 0;
    // Leaves out 4 rows and 6 columns on each side, where a dark outline would count. For a 75 x
    // 23 button this reads columns 6 to 68 and rows 4 to 18.
    for (int y = 4; y < image.height() - 4; ++y)
        for (int x = 6; x < image.width() - 6; ++x)
            if (qGray(image.pixel(x, y)) < 100) ++dark;
    return dark;
}

}  // namespace

class LayoutTest : public QObject {
    Q_OBJECT
private:
    // The desktop's font as found before any test; the 14 pt rows are undone with it.
    QFont m_defaultFont;
    // Matches the exact string that atScaleTwo() passes on. A value such as "2.0" scales the same
    // but reads as scale 1 here, and scaleIsWhatTheRunAsked() then fails.
    bool AtScaleTwo() const { return qgetenv("QT_SCALE_FACTOR") == "2"; }

private slots:
    void initTestCase() { m_defaultFont = QApplication::font(); }

    // Guards the second run: if the variable had no effect, the other tests would quietly repeat
    // scale 1 and pass.
    void scaleIsWhatTheRunAsked() { QCOMPARE(qApp->devicePixelRatio(), AtScaleTwo() ? 2.0 : 1.0); }

    void everyDialogUsesTheApplicationFont() {
        for (int id : kTemplateIds) {
            const Built b = Build(id);
            QCOMPARE(b.dialog->font(), QApplication::font());
            for (const auto& [w, row] : b.controls) {
                QFont expected = QApplication::font();
                if (qobject_cast<CHyperLink*>(w)) expected.setUnderline(true);
                QVERIFY2(w->font() == expected, qPrintable(Name(w)));
            }
        }
    }

    void textsFitAndControlsDoNotOverlap_data() {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("points");  // 0: the desktop's own size
        // Twelve tables at two sizes make 24 rows, each laid out afresh.
        for (int id : kTemplateIds)
            for (int points : {0, 14}) QTest::addRow("%d at %s", id, points ? "14 pt" : "default size") << id << points;
    }
    void textsFitAndControlsDoNotOverlap() {
        QFETCH(int, id);
        QFETCH(int, points);
        QFont font = m_defaultFont;
        if (points) font.setPointSize(points);
        QApplication::setFont(font);
        const Built b = Build(id);
        // Put back before the first check, because a failing check returns at once and would leave
        // 14 pt for the following rows.
        QApplication::setFont(m_defaultFont);
        // The dialog must keep the font it was built with although the application's font has just
        // changed back.
        QCOMPARE(b.dialog->font().pointSize(), font.pointSize());
        const QStringList problems = TextsThatDoNotFit(b) + Overlaps(b);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    void tooLongTextWidensItsControl() {
        // A table whose label and button are far too small for their texts.
        const res::DialogTemplate tpl{
            1,
            "Fit",
            200,
            60,
            0,
            "MS Sans Serif",
            8,
            {{10, res::ControlKind::Static, "A rather long caption", 7, 7, 20, 8, res::SS_LEFT},
             {11, res::ControlKind::Static, "Right aligned text", 150, 20, 20, 8, res::SS_RIGHT},
             {12, res::ControlKind::XPButton, "&Much longer caption", 60, 35, 20, 14}}};
        // Built from a table local to this test, so the positions and widths asked for are known
        // exactly.
        QWidget dialog;
        BuildDialog(&dialog, tpl);
        // The same base units turn the table's rectangles into pixels below, giving the places the
        // controls would have without widening.
        const QSize base = DialogBaseUnits(dialog.font());
        auto* left = qobject_cast<QLabel*>(FindControl(&dialog, 10));
        auto* right = qobject_cast<QLabel*>(FindControl(&dialog, 11));
        auto* button = qobject_cast<QAbstractButton*>(FindControl(&dialog, 12));
        const QFontMetrics metrics(dialog.font());
        // The left edge of a left-aligned text stays, the right edge of a
        // right-aligned one, the centre of a button.
        const QRect leftDu = DialogUnitsToPixels(QRect(7, 7, 20, 8), base);
        QCOMPARE(left->x(), leftDu.x());
        QVERIFY(left->width() >= metrics.horizontalAdvance(left->text()));
        QCOMPARE(left->height(), leftDu.height());  // wider, not a second line
        const QRect rightDu = DialogUnitsToPixels(QRect(150, 20, 20, 8), base);
        QCOMPARE(right->geometry().right(), rightDu.right());
        QVERIFY(right->width() >= metrics.horizontalAdvance(right->text()));
        const QRect buttonDu = DialogUnitsToPixels(QRect(60, 35, 20, 14), base);
        // One pixel of tolerance because QRect rounds the centre down: 100 to 139 has its centre
        // at 119, while a widened 90 to 150 has it at 120.
        QVERIFY(std::abs(button->geometry().center().x() - buttonDu.center().x()) <= 1);
        QVERIFY(CaptionRoom(button).width() >= metrics.horizontalAdvance(QStringLiteral("Much longer caption")));
    }

    void picturesAreSharpOnAScaledScreen() {
        const qreal ratio = qApp->devicePixelRatio();
        for (int id : {128, 129, 130}) {
            // The size asked for is in window pixels: at ratio 2 a 30 x 30 picture holds 60 x 60
            // pixels of its own.
            const QPixmap icon = LoadResourcePixmap(id, QSize(30, 30));
            QCOMPARE(icon.devicePixelRatio(), ratio);
            QCOMPARE(icon.deviceIndependentSize().toSize(), QSize(30, 30));
            const QPixmap own = LoadResourcePixmap(id);
            // Drawn for the screen, not enlarged: 32 window pixels, 32 x ratio picture pixels.
            QCOMPARE(own.deviceIndependentSize().toSize(), QSize(32, 32));
            QCOMPARE(own.width(), qRound(32 * ratio));
            // An icon with no picture in it reports no sizes.
            QVERIFY(!LoadResourceIcon(id).availableSizes().isEmpty());
        }
        CSplashDlg splash;
        QCOMPARE(splash.size(), QSize(330, 190));
        const QLabel* picture = splash.findChild<QLabel*>();
        QCOMPARE(picture->pixmap().devicePixelRatio(), ratio);

        CAnimateCtrl clip;
        // The clip has to be open before its movie and first frame can be read.
        QVERIFY(clip.Open(101));
        const QPixmap frame = clip.movie()->currentPixmap();
        QCOMPARE(frame.deviceIndependentSize().toSize(), QSize(34, 36));
        QCOMPARE(frame.devicePixelRatio(), ratio);
    }

    void darkPaletteKeepsEveryTextReadable() {
        const QPalette before = QApplication::palette();
        // Set before the dialogs are built, so that colours chosen while building are chosen for
        // the dark window.
        QApplication::setPalette(DarkPalette());
        for (int id : kTemplateIds) {
            const Built b = Build(id);
            const QColor window = b.dialog->palette().color(QPalette::Window);
            for (const auto& [w, row] : b.controls) {
                QList<QColor> texts;
                QColor background = window;
                // A link is tested first because it has several colours to check, for its states
                // as well as its plain text.
                if (auto* link = qobject_cast<CHyperLink*>(w)) {
                    texts << link->palette().color(QPalette::WindowText) << link->LinkColour() << link->ActiveColour()
                          << link->VisitedColour();
                } else if (auto* label = qobject_cast<QLabel*>(w)) {
                    // A label that fills its own background is read against that colour and not
                    // against the window.
                    if (label->autoFillBackground()) background = label->palette().color(label->backgroundRole());
                    texts << label->palette().color(label->foregroundRole());
                } else if (qobject_cast<QGroupBox*>(w)) {
                    texts << w->palette().color(QPalette::WindowText);
                }
                // Other kinds of control leave the list empty and pass through. 4.5 is the WCAG
                // minimum for text of normal size.
                for (const QColor& text : texts)
                    QVERIFY2(ContrastRatio(text, background) >= 4.5,
                             qPrintable(Name(w) + QStringLiteral(" %1 on %2: %3")
                                                      .arg(text.name(), background.name())
                                                      .arg(ContrastRatio(text, background))));
            }
            // The drawn buttons keep their light body, so the caption stays dark.
            for (auto* button : b.dialog->findChildren<CXPButton*>()) {
                // A button without a caption has no dark text to find.
                if (CXPButton::CaptionText(button->text()).isEmpty()) continue;
                QVERIFY2(DarkCaptionPixels(*button) > 0, qPrintable(Name(button)));
            }
        }
        // Has to come before the link below is made, as that check needs the palette the program
        // started with.
        QApplication::setPalette(before);

        // In a light palette the link keeps its classic blue.
        CHyperLink link;
        QCOMPARE(link.LinkColour(), QColor(0, 0, 255));
    }

    void contrastIsTheWcagRatio() {
        // White has luminance 1 and black 0, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the
        // highest possible.
        QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(ContrastRatio(Qt::white, Qt::white), 1.0);
        // Pure blue has luminance 0.0722, so 1.05 / 0.1222 gives about 8.59.
        QVERIFY(std::abs(ContrastRatio(QColor(0, 0, 255), Qt::white) - 8.59) < 0.01);
        // Blue on this grey reaches only about 1.7, so ReadableOn() has to come up with another
        // colour, and the hue check below wants it to be still blue.
        const QColor made = ReadableOn(QColor(40, 40, 40), {QColor(0, 0, 255)});
        QVERIFY(ContrastRatio(made, QColor(40, 40, 40)) >= 4.5);
        QCOMPARE(made.hue(), QColor(0, 0, 255).hue());
    }

    void atScaleTwo() {
        // Keeps a run already at scale 2 from starting yet another one.
        if (AtScaleTwo()) QSKIP("this is the run at scale 2");
        // The scale is read when the application starts: run this program again.
        QProcess run;
        // Starts from the full environment, so the second run finds its libraries as this one did.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        run.setProcessEnvironment(env);
        // Puts both output channels into one stream, so the failure message below holds everything
        // the second run printed.
        run.setProcessChannelMode(QProcess::MergedChannels);
        // Qt Test takes these as names of test functions and fails on an unknown one, so a renamed
        // test must be renamed here too.
        run.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("scaleIsWhatTheRunAsked"), QStringLiteral("everyDialogUsesTheApplicationFont"),
                   QStringLiteral("textsFitAndControlsDoNotOverlap"), QStringLiteral("picturesAreSharpOnAScaledScreen"),
                   QStringLiteral("darkPaletteKeepsEveryTextReadable")});
        // Allows four minutes. The exit status and output below are complete only once the process
        // has ended.
        QVERIFY(run.waitForFinished(240000));
        const QByteArray output = run.readAll();
        // The exit code counts only after a normal exit, so a crash is tested for first.
        QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, output.constData());
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
