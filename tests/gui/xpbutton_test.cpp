// The program's push button: gradient shades, highlight frames, caption.
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include "gui/controls/CXPButton.h"

using pingtide::gui::CXPButton;

namespace {

// At 80 by 24, with kEdge at 2, the inner edges used below are left 2, top 2, right 78 and bottom
// 22.
constexpr int kWidth = 80;
constexpr int kHeight = 24;  // lower than 68: the last rows reach shade 63 early

// Draws straight into an image, without showing the widget. The state comes from the caller, while
// hover comes from the button itself, so call SetHover first. The magenta fill makes any pixel
// that DrawItem leaves untouched fail the colour checks.
QImage Render(CXPButton& button, unsigned state) {
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    button.DrawItem(painter, button.rect(), state);
    return image;
}

// sendEvent delivers synchronously, so the button has handled the enter or leave event by the time
// this returns and the next Render shows the result.
void SetHover(CXPButton& button, bool hover) {
    if (hover) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&button, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&button, &leave);
    }
}

// Dark pixels of the caption inside the body.
QRect CaptionBounds(const QImage& image) {
    QRect bounds;
    // The margins skip the outline and the highlight frame, which covers columns 1 to 3 and 76 to
    // 78 and rows 1, 2, 21 and 22. The gradient's greys lie far above 160, so only caption pixels
    // count. Without any, the rectangle stays empty.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 4; x < image.width() - 4; ++x)
            if (qGray(image.pixel(x, y)) < 160) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace

// Each slot ending in _data supplies rows for the slot of the same name, which runs once per row.
// Every run builds its own button, so no hover or drawn state carries over from one test to the
// next.
class XPButtonTest : public QObject {
    Q_OBJECT
private slots:
    void gradientRunsFromTopToShade63_data() {
        QTest::addColumn<bool>("hover");
        QTest::addColumn<unsigned>("state");
        QTest::addColumn<QColor>("bottom");  // shade 63 of the table
        QTest::newRow("plain") << false << 0u << QColor(234, 234, 243);
        // The cast makes the value's type match the unsigned column; Qt Test rejects a row whose
        // type differs from the one declared.
        QTest::newRow("default") << false << unsigned(CXPButton::ODS_DEFAULT) << QColor(234, 234, 240);
        QTest::newRow("pressed") << false << unsigned(CXPButton::ODS_SELECTED) << QColor(234, 234, 240);
        QTest::newRow("hover") << true << 0u << QColor(240, 240, 243);
        QTest::newRow("hover default") << true << unsigned(CXPButton::ODS_DEFAULT) << QColor(240, 240, 234);
    }
    void gradientRunsFromTopToShade63() {
        QFETCH(bool, hover);
        QFETCH(unsigned, state);
        QFETCH(QColor, bottom);
        // The braces matter: with QString() this line would declare a function instead of a
        // button.
        CXPButton button(QString{});
        button.resize(kWidth, kHeight);
        SetHover(button, hover);
        const QImage image = Render(button, state);

        // Column 10, rows 3 to h: inside the body and clear of any frame. It
        // starts near white and only darkens on the way down, each channel
        // at its own pace.
        const int h = kHeight - 2 * CXPButton::kEdge;
        const QColor top(image.pixel(10, CXPButton::kEdge + 1));
        QVERIFY2(top.red() >= 250 && top.green() >= 250 && top.blue() >= 250, qPrintable(top.name()));
        // With a height of 24, h is 20, so this compares rows 4 to 20, each with the row above.
        // Equal neighbours pass, because a channel may hold its value for several rows.
        for (int y = CXPButton::kEdge + 2; y <= h; ++y) {
            const QColor above(image.pixel(10, y - 1)), here(image.pixel(10, y));
            QVERIFY(here.red() <= above.red() && here.green() <= above.green() && here.blue() <= above.blue());
        }
        // Row h is the first with shade 63; the index never passes 63.
        QCOMPARE(QColor(image.pixel(10, h)), bottom);
        // Row 19 must still differ, which pins the place where the gradient ends and not just its
        // final colour.
        QVERIFY(QColor(image.pixel(10, h - 1)) != bottom);
        // Row 21 repeats shade 63. Under hover the bottom frame covers rows 21 and 22, so there
        // the gradient cannot be seen.
        if (!hover) QCOMPARE(QColor(image.pixel(10, kHeight - 3)), bottom);
        // Outside the rounded outline the dialog's background shows; the outline is black.
        QCOMPARE(QColor(image.pixel(0, 0)), button.palette().color(QPalette::Window));
        QCOMPARE(QColor(image.pixel(kWidth / 2, 0)), QColor(Qt::black));
        QCOMPARE(QColor(image.pixel(kWidth / 2, kHeight - 1)), QColor(Qt::black));
    }

    void frameIsBlueForFocusAndOrangeForHover_data() {
        QTest::addColumn<bool>("hover");
        QTest::addColumn<unsigned>("state");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("top");
        QTest::addColumn<QColor>("right");
        QTest::addColumn<QColor>("bottom");
        QTest::newRow("focus") << false << unsigned(CXPButton::ODS_FOCUS) << QColor(153, 198, 252)
                               << QColor(162, 201, 255) << QColor(162, 189, 252) << QColor(162, 201, 255);
        QTest::newRow("hover") << true << 0u << QColor(250, 196, 88) << QColor(252, 210, 121) << QColor(251, 202, 106)
                               << QColor(229, 151, 0);
        // The same four colours as plain hover: when both apply, the orange frame replaces the
        // blue one.
        QTest::newRow("hover over focus") << true << unsigned(CXPButton::ODS_FOCUS) << QColor(250, 196, 88)
                                          << QColor(252, 210, 121) << QColor(251, 202, 106) << QColor(229, 151, 0);
    }
    void frameIsBlueForFocusAndOrangeForHover() {
        QFETCH(bool, hover);
        QFETCH(unsigned, state);
        QFETCH(QColor, left);
        QFETCH(QColor, top);
        QFETCH(QColor, right);
        QFETCH(QColor, bottom);
        CXPButton button(QString{});
        button.resize(kWidth, kHeight);
        SetHover(button, hover);
        const QImage image = Render(button, state);
        // Sampling at row 12 and column 40 keeps clear of the corners, where two sides of the
        // frame meet.
        const int midY = kHeight / 2, midX = kWidth / 2;
        const int l = CXPButton::kEdge, t = CXPButton::kEdge;
        const int r = kWidth - CXPButton::kEdge, b = kHeight - CXPButton::kEdge;
        // Left: 3 pixels centred on the inner left edge; right: on r - 1.
        for (int x = l - 1; x <= l + 1; ++x) QCOMPARE(QColor(image.pixel(x, midY)), left);
        // r is 78, so these are columns 76 to 78.
        for (int x = r - 2; x <= r; ++x) QCOMPARE(QColor(image.pixel(x, midY)), right);
        // Top: 2 pixels ending on the inner top row; bottom: on the row b.
        for (int y = t - 1; y <= t; ++y) QCOMPARE(QColor(image.pixel(midX, y)), top);
        // b is 22, so these are rows 21 and 22.
        for (int y = b - 1; y <= b; ++y) QCOMPARE(QColor(image.pixel(midX, y)), bottom);
        // The button never receives keyboard focus here; IsFocused() reports the state given to
        // the last DrawItem, even when hover hides the blue frame.
        QCOMPARE(button.IsFocused(), (state & CXPButton::ODS_FOCUS) != 0);
    }

    void defaultWithoutFocusHasNoFrame() {
        CXPButton button(QString{});
        button.resize(kWidth, kHeight);
        const QImage image = Render(button, CXPButton::ODS_DEFAULT);
        // Both getters are read after Render, since drawing is what passes them the state.
        QVERIFY(button.IsEmphasised());
        QVERIFY(!button.IsFocused());
        // The left frame column shows the gradient, as further inside.
        QCOMPARE(image.pixel(CXPButton::kEdge, kHeight / 2), image.pixel(10, kHeight / 2));
    }

    void hoverFollowsEnterAndLeave() {
        CXPButton button(QString{});
        button.resize(kWidth, kHeight);
        const QColor blue(153, 198, 252), orange(250, 196, 88);
        // Column 2 is the middle of the left frame's three columns. The state stays ODS_FOCUS in
        // all three renders, so only the hover events can change the colour.
        QCOMPARE(QColor(Render(button, CXPButton::ODS_FOCUS).pixel(2, kHeight / 2)), blue);
        SetHover(button, true);
        QVERIFY(button.IsHover());
        QCOMPARE(QColor(Render(button, CXPButton::ODS_FOCUS).pixel(2, kHeight / 2)), orange);
        SetHover(button, false);
        QVERIFY(!button.IsHover());
        QCOMPARE(QColor(Render(button, CXPButton::ODS_FOCUS).pixel(2, kHeight / 2)), blue);
    }

    void pressedCaptionMovesOneDownAndRight() {
        CXPButton button(QStringLiteral("&Ping All"));
        button.resize(kWidth, kHeight);
        const QRect normal = CaptionBounds(Render(button, 0));
        const QRect pressed = CaptionBounds(Render(button, CXPButton::ODS_SELECTED));
        QVERIFY(!normal.isEmpty());
        // Comparing whole rectangles also proves that the caption keeps its size when it moves.
        QCOMPARE(pressed, normal.translated(1, 1));
    }

    void captionDropsAmpersands_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("mnemonic") << "&Ping All"
                                  << "Ping All";
        // Both ampersands go, leaving the two spaces around them. Qt's own labels would show one
        // ampersand here.
        QTest::newRow("doubled") << "Fish && Chips"
                                 << "Fish  Chips";
        QTest::newRow("only ampersands") << "&&&"
                                         << "";
    }
    void captionDropsAmpersands() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(CXPButton::CaptionText(text), shown);
    }

    void captionIsCentredAndAmpersandOnlyDrawsNothing() {
        CXPButton button(QStringLiteral("&&&"));
        button.resize(kWidth, kHeight);
        QVERIFY(CaptionBounds(Render(button, 0)).isEmpty());

        // The same button is reused, so this also shows that a new text replaces the one drawn
        // before.
        button.setText(QStringLiteral("&Ping All"));
        const QRect bounds = CaptionBounds(Render(button, 0));
        // Centred within the few pixels that glyph side bearings leave.
        const int centre = bounds.left() + bounds.width() / 2;
        // For example, a caption over columns 18 to 61 is 44 wide, so its centre is 18 + 22 = 40,
        // exactly half of 80. Results from 37 to 43 pass.
        QVERIFY2(std::abs(centre - kWidth / 2) <= 3, qPrintable(QString::number(centre)));
        QCOMPARE(button.CaptionFont(), button.font());  // the dialog's font, not one of its own
    }

    void disabledCaptionIsGreyAndBodyUnchanged() {
        CXPButton button(QStringLiteral("Go"));
        button.resize(kWidth, kHeight);
        const QImage enabled = Render(button, 0);
        const QImage disabled = Render(button, CXPButton::ODS_DISABLED);
        QCOMPARE(disabled.pixel(10, kHeight / 2), enabled.pixel(10, kHeight / 2));
        QCOMPARE(disabled.pixel(kWidth / 2, 0), enabled.pixel(kWidth / 2, 0));
        bool black = false, grey = false;
        for (int y = 3; y < kHeight - 3; ++y)
            for (int x = 4; x < kWidth - 4; ++x) {
                // The body's shades are lighter than 200, so only caption pixels can set either
                // flag. Grey alone would prove little, as the smoothed edges of black text are
                // grey too; the absence of anything below 40 completes the check.
                const int g = qGray(disabled.pixel(x, y));
                black |= g < 40;
                grey |= g >= 60 && g < 200;
            }
        QVERIFY(!black);
        QVERIFY(grey);
    }

    void paintingUsesTheButtonsState() {
        CXPButton button(QStringLiteral("OK"));
        button.resize(kWidth, kHeight);
        button.setDefault(true);
        QCOMPARE(button.ItemState() & CXPButton::ODS_DEFAULT, unsigned(CXPButton::ODS_DEFAULT));
        // grab() runs the widget's own painting, so unlike Render it depends on the state that the
        // button works out for itself.
        const QImage shown = button.grab().toImage();
        // Blue is 240 for a default button and 243 for a plain one, so this small difference shows
        // that the default state reached the drawing code.
        QCOMPARE(QColor(shown.pixel(10, kHeight - 3)), QColor(234, 234, 240));
        button.setEnabled(false);
        QCOMPARE(button.ItemState() & CXPButton::ODS_DISABLED, unsigned(CXPButton::ODS_DISABLED));
    }
};

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(XPButtonTest)
#include "xpbutton_test.moc"
