/*
 * Makes a label whose text is also its target: a left click hands text() to OpenDocument, so
 * changing the text changes what opens. The dialog builder creates it through the registered
 * MakeLinkLabel.
 */
#include "gui/controls/CLinkLabel.h"

#include <QMouseEvent>

#include "gui/platform/DialogBuilder.h"
#include "gui/platform/Shell.h"

namespace pingtide::gui {
namespace {

QWidget* MakeLinkLabel(QWidget* dialog, const res::ControlTemplate& c) {
    return SetUpStaticText(new CLinkLabel(dialog), c);
}

}  // namespace

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Roles, not colours: the label follows the palette the desktop has now.
    setBackgroundRole(QPalette::Button);
    setForegroundRole(QPalette::ButtonText);
    // Needed for the background role to show: a child widget otherwise lets its parent show
    // through.
    setAutoFillBackground(true);
}

void CLinkLabel::SetBold(bool bold) {
    QFont f = font();
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    setFont(f);
    repaint();
}

void CLinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) OpenDocument(text());
    QLabel::mousePressEvent(event);
}

}  // namespace pingtide::gui

PINGTIDE_REGISTER_CONTROL(LinkLabel, {&pingtide::gui::MakeLinkLabel});
