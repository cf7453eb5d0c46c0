// A label in its dialog's font (the desktop's UI font), optionally bold, in
// the palette's button colours, that opens its own text
// (a URL or file) with the desktop when it is clicked. Whether that worked is
// neither checked nor reported.
#pragma once
#include <QFont>
#include <QLabel>

namespace pingtide::gui {

class CLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit CLinkLabel(QWidget* parent = nullptr);

    // Bold (weight 700) or normal (400) text; repaints at once.
    void SetBold(bool bold);
    bool IsBold() const { return font().weight() == QFont::Bold; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace pingtide::gui
