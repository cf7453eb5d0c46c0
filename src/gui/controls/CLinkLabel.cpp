#include "CLinkLabel.h"

#include <QApplication>
#include <QMouseEvent>

#include "platform/Shell.h"

namespace pingtide::gui {

CLinkLabel::CLinkLabel(QWidget* parent)
    : QLabel(parent),
      m_textColour(QApplication::palette().color(QPalette::WindowText)),
      m_background(QApplication::palette().color(QPalette::Button)),
      m_fontDescription(QApplication::font()) {
    setTextFormat(Qt::PlainText);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_textColour);
    pal.setColor(QPalette::Window, m_background);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(m_fontDescription);
}

void CLinkLabel::SetBold(bool bold) {
    m_fontDescription.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(m_fontDescription);
    repaint();
}

void CLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OpenDocument(text());
    QLabel::mousePressEvent(event);
}

}  // namespace pingtide::gui
