/*
 * Shows a static text as a link that opens its target and changes colour with its state. The
 * functions registered at the end create the control and, once it has its place, bind it through
 * PreSubclassWindow; before that SetURL only stores the URL and SetLinkText does nothing. A left
 * click or Space runs FollowLink, which sets m_visited on success, while pressing the button and
 * gaining or losing the focus change m_active. UpdateColour turns these flags into the palette's
 * text colour, which QLabel draws with.
 */
#include "gui/controls/CHyperLink.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>

#include "gui/platform/Contrast.h"
#include "gui/platform/DialogBuilder.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Background.h"
#include "gui/platform/Shell.h"

namespace pingtide::gui {
namespace {

QWidget* MakeHyperLink(QWidget* dialog, const res::ControlTemplate& c) {
    return SetUpStaticText(new CHyperLink(dialog), c);
}

// Bound once it has its place: it fits itself to its text from there.
void PlaceHyperLink(QWidget* control) { static_cast<CHyperLink*>(control)->PreSubclassWindow(); }

}  // namespace

CHyperLink::CHyperLink(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // ClickFocus lets a click give the link the focus but keeps it out of the Tab order.
    setFocusPolicy(Qt::ClickFocus);
    MarkSizesItself(this);
    UpdateColour();
}

void CHyperLink::PreSubclassWindow() {
    if (m_url.isEmpty()) m_url = text();
    if (text().isEmpty()) setText(m_url);
    QFont linkFont = font();
    linkFont.setUnderline(m_style & LINK_UNDERLINE);
    // Set before FitToText, which measures the text in the current font.
    setFont(linkFont);
    m_bound = true;
    FitToText();
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_url);
    UpdateColour();
}

void CHyperLink::SetURL(const QString& url) {
    RunOnUiThread([&] { SetURLNow(url); });
}

void CHyperLink::SetURLNow(const QString& url) {
    m_url = url;
    if (!m_bound) return;
    hide();
    FitToText();
    setToolTip(m_url);
    show();
}

void CHyperLink::SetLinkText(const QString& linkText) {
    RunOnUiThread([&] { SetLinkTextNow(linkText); });
}

void CHyperLink::SetLinkTextNow(const QString& linkText) {
    if (!m_bound) return;
    hide();
    setText(linkText);
    FitToText();
    show();
}

void CHyperLink::FollowLink() {
    const OpenResult result = OpenURL(m_url);
    if (result != OpenResult::kOpened) {
        MessageBeep();
        ReportOpenError(result, window());
        return;
    }
    m_visited = true;
    UpdateColour();
}

void CHyperLink::FitToText() {
    if (!(m_style & LINK_FIT_TO_TEXT)) return;
    const QRect frame = geometry();
    int left = frame.left(), top = frame.top();
    // Both are one past the last pixel, unlike QRect::right() and bottom(), so that right - left
    // is the width.
    int right = frame.left() + frame.width(), bottom = frame.top() + frame.height();
    const QSize textSize = QFontMetrics(font()).size(Qt::TextSingleLine, text());
    const int cx = textSize.width(), cy = textSize.height();

    const Qt::Alignment align = alignment();
    if (align & Qt::AlignVCenter) {
        const int inset = ((bottom - top) - cy) / 2;
        top += inset;
        bottom -= inset;
    } else {
        bottom = top + cy;
    }
    if (align & Qt::AlignHCenter) {
        // A text 80 wide in a frame from 10 to 210 gets an inset of 60 and spans 70 to 150. With a
        // text wider than the frame the inset is negative and the frame grows on both sides.
        const int inset = ((right - left) - cx) / 2;
        left += inset;
        right -= inset;
    } else if (align & Qt::AlignRight) {
        left = right - cx;
    } else {
        right = left + cx;
    }
    setGeometry(left, top, right - left, bottom - top);
    update();
}

QColor CHyperLink::BackgroundColour() const {
    // The || is evaluated before the ?: chooses. A link that does not fill its own background lets
    // its parent's colour show through.
    const QWidget* behind = autoFillBackground() || !parentWidget() ? this : parentWidget();
    return behind->palette().color(QPalette::Window);
}

QColor CHyperLink::LinkColour() const {
    return ReadableOn(BackgroundColour(), {QColor(0, 0, 255), palette().color(QPalette::Link)});
}

QColor CHyperLink::ActiveColour() const {
    return ReadableOn(BackgroundColour(), {QColor(0, 128, 128), palette().color(QPalette::Link)});
}

QColor CHyperLink::VisitedColour() const {
    return ReadableOn(BackgroundColour(), {QColor(128, 0, 128), palette().color(QPalette::LinkVisited)});
}

QColor CHyperLink::TextColour() const {
    // Active wins over visited: a link just opened by a click takes the visited colour only when
    // it loses the focus.
    if (m_active) return ActiveColour();
    if (m_visited) return VisitedColour();
    return LinkColour();
}

void CHyperLink::UpdateColour() {
    // Setting the palette sends a palette change of its own: not a new desktop palette.
    m_colouring = true;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, TextColour());
    setPalette(pal);
    m_colouring = false;
    update();
}

void CHyperLink::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new palette can change the background, so the colours are chosen again; without the
    // m_colouring test setPalette would lead straight back into UpdateColour.
    if (event->type() == QEvent::PaletteChange && !m_colouring) UpdateColour();
}

void CHyperLink::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (m_style & LINK_FOCUS_ON_CLICK) setFocus(Qt::MouseFocusReason);
        m_active = true;
        UpdateColour();
    }
    QLabel::mousePressEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // m_active stays set after the release; only focusOutEvent clears it.
    if (event->button() == Qt::LeftButton && m_active) FollowLink();
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        FollowLink();
        return;
    }
    QLabel::keyPressEvent(event);
}

void CHyperLink::focusInEvent(QFocusEvent* event) {
    QLabel::focusInEvent(event);
    m_active = true;
    UpdateColour();
}

void CHyperLink::focusOutEvent(QFocusEvent* event) {
    QLabel::focusOutEvent(event);
    m_active = false;
    UpdateColour();
}

}  // namespace pingtide::gui

PINGTIDE_REGISTER_CONTROL(HyperLink, {&pingtide::gui::MakeHyperLink, &pingtide::gui::PlaceHyperLink});
