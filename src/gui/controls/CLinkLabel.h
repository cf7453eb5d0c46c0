// A label in the desktop's GUI font, optionally bold, that opens its own text
// (a URL or file) with the desktop when it is clicked. Whether that worked is
// neither checked nor reported.
#pragma once
#include <QColor>
#include <QFont>
#include <QLabel>

namespace pingtide::gui {

class CLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLinkLabel(QWidget* parent = nullptr);

    // Bold (weight 700) or normal (400) text; repaints at once.
    void SetBold(bool bold);
    bool IsBold() const { return m_fontDescription.weight() == QFont::Bold; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor m_textColour;
    QColor m_background;
    QFont m_fontDescription;
};

}  // namespace pingtide::gui
