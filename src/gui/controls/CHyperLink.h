// A static text that acts as a link: underlined in link colours, a hand
// pointer and a tooltip with its target; a click (or Space while it has the
// focus) opens the target with the desktop, and failures are explained in a
// message box.
//
// The dialog builder makes one for a ControlKind::HyperLink control and binds
// it (PreSubclassWindow) once its text, font and place are set.
#pragma once
#include <QColor>
#include <QLabel>
#include <QString>

namespace pingtide::gui {

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    static constexpr unsigned LINK_UNDERLINE = 0x01;
    static constexpr unsigned LINK_FIT_TO_TEXT = 0x04;
    static constexpr unsigned LINK_FOCUS_ON_CLICK = 0x10;

    // The link's colours in each state: the classic blue, teal and purple
    // while they stand out from the window behind the link, else the
    // palette's link colours (made lighter or darker until they do).
    QColor LinkColour() const;
    QColor ActiveColour() const;
    QColor VisitedColour() const;

    explicit CHyperLink(QWidget* parent = nullptr);

    // Binds the link to its static text: an empty URL becomes the text, an
    // empty text becomes the URL; the font becomes underlined and the window
    // fits its text; the hand cursor and the tooltip are set up.
    void PreSubclassWindow();
    bool IsBound() const { return m_bound; }

    // Both may be called from any thread: the work is done on the user
    // interface thread, and the call waits for it.
    // SetURL: stores the URL; once bound also re-fits the window and sets the tooltip.
    void SetURL(const QString& url);
    // SetLinkText: once bound, sets the text and re-fits the window; before that, nothing.
    void SetLinkText(const QString& text);
    QString GetURL() const { return m_url; }

    // Opens the URL; on failure beeps and reports the error, and the link
    // stays unvisited.
    void FollowLink();

    // Resizes the window around its text, keeping its left edge, right edge
    // or centre as the alignment says (and its vertical centre with
    // Qt::AlignVCenter). Only while LINK_FIT_TO_TEXT is set.
    void FitToText();

    bool IsActive() const { return m_active; }
    bool IsVisited() const { return m_visited; }
    unsigned GetLinkStyle() const { return m_style; }
    // The colour the text is drawn in now.
    QColor TextColour() const;
    // The window colour the link is read against.
    QColor BackgroundColour() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateColour();
    void SetURLNow(const QString& url);
    void SetLinkTextNow(const QString& text);

    bool m_active = false;
    bool m_visited = false;
    unsigned m_style = LINK_UNDERLINE | LINK_FIT_TO_TEXT | LINK_FOCUS_ON_CLICK;
    QString m_url;
    bool m_bound = false;
    bool m_colouring = false;
};

}  // namespace pingtide::gui
