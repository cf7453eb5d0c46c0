/*
 * Paints a push button by hand instead of leaving it to the widget style. paintEvent gathers the
 * state bits with ItemState and hands them to DrawItem, which draws background, outline, gradient,
 * frame and caption in that order into a pixmap and copies it to the widget. The enter and leave
 * handlers keep the hover flag and ask for a repaint. DrawItem takes the focus and emphasis flags
 * from the state bits, and must do so before the gradient and the frame, which read them.
 */
#include "gui/controls/CXPButton.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <algorithm>

#include "gui/platform/DialogBuilder.h"

namespace pingtide::gui {
namespace {

QPen MakePen(int width, QColor colour) {
    QPen pen(colour);
    pen.setWidth(width);
    return pen;
}

// Makes the button for one control of a dialog template. The dialog becomes its Qt parent and so
// deletes it.
QWidget* MakeXPButton(QWidget* dialog, const res::ControlTemplate& c) {
    auto* button = new CXPButton(QString::fromStdString(c.text), dialog);
    button->setDefault(c.style & res::BS_DEFPUSHBUTTON);
    return button;
}

}  // namespace

CXPButton::CXPButton(QWidget* parent) : CXPButton(QString(), parent) {}

// Each pen list runs left, top, right, bottom: the side pens are 3 pixels wide, the top and bottom
// pens 2.
CXPButton::CXPButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent),
      m_outlinePen(MakePen(1, Qt::black)),
      m_hoverPens{MakePen(3, QColor(250, 196, 88)), MakePen(2, QColor(252, 210, 121)),
                  MakePen(3, QColor(251, 202, 106)), MakePen(2, QColor(229, 151, 0))},
      m_focusPens{MakePen(3, QColor(153, 198, 252)), MakePen(2, QColor(162, 201, 255)),
                  MakePen(3, QColor(162, 189, 252)), MakePen(2, QColor(162, 201, 255))} {
    setAttribute(Qt::WA_Hover);
    // The outline, the edge and the 3-pixel hover frame, and one pixel of air.
    SetButtonTextPadding(this, 1 + kEdge + 3 + 1);
}

unsigned CXPButton::ItemState() const {
    unsigned state = 0;
    if (isDown()) state |= ODS_SELECTED;
    if (!isEnabled()) state |= ODS_DISABLED;
    if (hasFocus()) state |= ODS_FOCUS;
    if (isDefault()) state |= ODS_DEFAULT;
    return state;
}

// Shade 0 is pure white; a smaller divisor gives a darker end. At i = 63 without hover an
// emphasised button ends at (234, 234, 240), a plain one at (234, 234, 243). With hover and
// emphasis blue falls fastest, to (240, 240, 234), a warm tint.
QColor CXPButton::GradientShade(int i, bool hover, bool emphasised) {
    const int m = hover ? 4 : 3;
    const int n = hover ? (emphasised ? 3 : 5) : (emphasised ? 4 : 5);
    return QColor(255 - i / m, 255 - i / m, 255 - i / n);
}

QString CXPButton::CaptionText(const QString& text) { return ButtonCaption(text); }

void CXPButton::DrawItem(QPainter& dc, const QRect& clipBox, unsigned itemState) {
    if (clipBox.isEmpty()) return;
    QPixmap offscreen(clipBox.size());
    offscreen.fill(Qt::white);
    {
        // mem has its own block so that it is done with the pixmap before dc draws it. The
        // translation lets the drawing below use the button's coordinates even when clipBox does
        // not start at (0, 0).
        QPainter mem(&offscreen);
        mem.translate(-clipBox.topLeft());
        mem.setRenderHint(QPainter::Antialiasing, false);
        // The corners outside the rounded outline keep this colour.
        mem.fillRect(clipBox, palette().color(QPalette::Window));

        const QRect item = rect();
        const QString text = this->text();

        // Rounded outline over the whole button, filled white.
        mem.setPen(m_outlinePen);
        mem.setBrush(Qt::white);
        // The half-pixel inset puts the 1-pixel pen on pixel centres, so the outline stays within
        // the button.
        mem.drawRoundedRect(QRectF(item).adjusted(0.5, 0.5, -0.5, -0.5), 5.0, 5.0);

        // Taken from the bits passed in, so IsFocused and IsEmphasised tell what was last painted,
        // not the live state.
        m_focused = (itemState & ODS_FOCUS) != 0;
        m_emphasised = (itemState & (ODS_FOCUS | ODS_SELECTED | ODS_DEFAULT)) != 0;

        const QRect inner = item.adjusted(kEdge, kEdge, -kEdge, -kEdge);
        DrawGradient(mem, inner);
        if (m_focused || m_hover) DrawHighlightFrame(mem, inner);

        const QString caption = CaptionText(text);
        if (!caption.isEmpty()) {
            const QFont captionFont = font();
            mem.setFont(captionFont);
            const QFontMetrics metrics(captionFont);
            const int cx = metrics.horizontalAdvance(caption);
            const int cy = metrics.height();
            const int left = inner.left(), top = inner.top();
            // right and bottom lie one past the last pixel, unlike QRect::right() and
            // QRect::bottom(). On a button 75 wide they give 2 and 73, so a caption 30 wide starts
            // at 37 - 15 = 22.
            const int right = inner.left() + inner.width(), bottom = inner.top() + inner.height();
            int x = (left + right) / 2 - cx / 2;
            int y = (top + bottom) / 2 - cy / 2;
            if (itemState & ODS_SELECTED) {
                ++x;
                ++y;
            }
            const QRect textRect(x, y, cx, cy);
            const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine;
            if (itemState & ODS_DISABLED) {
                // Embossed: a white copy one pixel down-right under a grey one.
                // Fixed colours: the body is light whatever the desktop's palette.
                mem.setPen(Qt::white);
                mem.drawText(textRect.translated(1, 1), flags, caption);
                mem.setPen(QColor(128, 128, 128));
                mem.drawText(textRect, flags, caption);
            } else {
                mem.setPen(Qt::black);
                mem.drawText(textRect, flags, caption);
            }
        }
    }
    dc.drawPixmap(clipBox.topLeft(), offscreen);
}

void CXPButton::DrawGradient(QPainter& dc, const QRect& rect) {
    QColor shades[64];
    for (int i = 0; i < 64; ++i) shades[i] = GradientShade(i, m_hover, m_emphasised);
    const int w = rect.width();
    const int h = rect.height();
    if (h <= 0) return;
    // y counts from the top of the button, and both the loop and the width end at size + 2, so
    // rect must start at (kEdge, kEdge). On a button 24 high, h is 20 and rows 2 to 21 are filled:
    // row 2 takes shade 6, row 21 would take 66, hence the cap at 63.
    for (int y = rect.top(); y < h + 2; ++y) {
        const int shade = std::min(63, (y * 63) / h);
        dc.fillRect(QRect(rect.left(), y, (w + 2) - rect.left(), 1), shades[shade]);
    }
}

void CXPButton::DrawLine(QPainter& dc, const QPen& pen, QPoint from, QPoint to) {
    // A line of pen width centred on its points, without its end point.
    const int width = pen.width();
    // A 3-pixel pen at x covers x - 1 to x + 1, a 2-pixel pen x - 1 and x.
    const int before = width / 2;  // pixels on the left/top side of the line
    if (from.x() == to.x()) {
        const int step = to.y() > from.y() ? 1 : -1;
        const int first = from.y(), last = to.y() - step;
        const int top = std::min(first, last), bottom = std::max(first, last);
        if ((to.y() - from.y()) * step <= 0) return;
        dc.fillRect(QRect(from.x() - before, top, width, bottom - top + 1), pen.color());
    } else {
        const int step = to.x() > from.x() ? 1 : -1;
        const int first = from.x(), last = to.x() - step;
        const int left = std::min(first, last), right = std::max(first, last);
        if ((to.x() - from.x()) * step <= 0) return;
        dc.fillRect(QRect(left, from.y() - before, right - left + 1, width), pen.color());
    }
}

void CXPButton::DrawHighlightFrame(QPainter& dc, const QRect& rect) {
    // Hover wins over focus: a focused button under the pointer gets the orange frame.
    const FramePens& pens = (m_focused && !m_hover) ? m_focusPens : m_hoverPens;
    const int l = rect.left(), t = rect.top();
    const int r = rect.left() + rect.width(), b = rect.top() + rect.height();
    dc.save();
    // The frame reaches one pixel past the body on each side: on a button 75 wide the left line
    // fills columns 1 to 3 and the right one 71 to 73. The lines stop short of the corners, which
    // stay open.
    DrawLine(dc, pens.left, {l, b - 3}, {l, t + 2});
    DrawLine(dc, pens.right, {r - 1, b - 3}, {r - 1, t + 2});
    DrawLine(dc, pens.top, {l + 2, t}, {r - 2, t});
    DrawLine(dc, pens.bottom, {l + 2, b}, {r - 2, b});
    dc.restore();
}

void CXPButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawItem(painter, rect(), ItemState());
}

void CXPButton::enterEvent(QEnterEvent* event) {
    m_hover = true;
    update();
    QPushButton::enterEvent(event);
}

void CXPButton::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QPushButton::leaveEvent(event);
}

}  // namespace pingtide::gui

// MakeXPButton is in an unnamed namespace, so it can be registered only from this source file.
PINGTIDE_REGISTER_CONTROL(XPButton, {&pingtide::gui::MakeXPButton});
