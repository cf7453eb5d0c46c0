// The program's push button look: a rounded black outline, a light vertical
// gradient, an orange frame while the pointer rests on it and a blue frame
// while it has the keyboard focus, and a centred dark caption in the
// button's font (the dialog's). The body is light in any desktop palette, so
// the caption never takes the palette's text colour. Behaviour (clicks, default button, keyboard) is the ordinary push
// button's.
#pragma once
#include <QColor>
#include <QFont>
#include <QPen>
#include <QPushButton>

class QPainter;

namespace pingtide::gui {

class CXPButton : public QPushButton {
    Q_OBJECT
public:
    // State bits of a paint.
    static constexpr unsigned ODS_SELECTED = 0x0001;  // pressed
    static constexpr unsigned ODS_DISABLED = 0x0004;
    static constexpr unsigned ODS_FOCUS = 0x0010;
    static constexpr unsigned ODS_DEFAULT = 0x0020;

    // Width and height of the edge between the outline and the body.
    static constexpr int kEdge = 2;

    explicit CXPButton(QWidget* parent = nullptr);
    explicit CXPButton(const QString& text, QWidget* parent = nullptr);

    // The state bits of the button as it is now.
    unsigned ItemState() const;

    // Paints the button for the given state into dc, whose origin is the
    // button's top-left corner: everything is drawn off-screen and copied to
    // clipBox of dc in one step.
    void DrawItem(QPainter& dc, const QRect& clipBox, unsigned itemState);

    // Fills the body with the 64-shade gradient for the current hover and
    // emphasised state.
    void DrawGradient(QPainter& dc, const QRect& rect);

    // Draws the orange (hover) or blue (focus) frame inside rect.
    void DrawHighlightFrame(QPainter& dc, const QRect& rect);

    // Shade i (0..63) of the gradient.
    static QColor GradientShade(int i, bool hover, bool emphasised);

    // The caption as drawn: every "&" removed.
    static QString CaptionText(const QString& text);

    bool IsHover() const { return m_hover; }
    bool IsFocused() const { return m_focused; }
    bool IsEmphasised() const { return m_emphasised; }
    QFont CaptionFont() const { return font(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct FramePens {
        QPen left, top, right, bottom;
    };
    static void DrawLine(QPainter& dc, const QPen& pen, QPoint from, QPoint to);

    QPen m_outlinePen;
    FramePens m_hoverPens;
    FramePens m_focusPens;
    bool m_hover = false;
    bool m_focused = false;
    bool m_emphasised = false;
};

}  // namespace pingtide::gui
