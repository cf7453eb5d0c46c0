/*
 * Shows modal message boxes and sounds the beep, each replaceable by a hook of its own. A request
 * is either passed whole to the hook or turned into a QMessageBox, whose clicked button is
 * translated back into an ID constant. The hooks live in function-local statics, so they exist
 * from their first use.
 */
#include "gui/platform/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace pingtide::gui {
namespace {

MessageBoxHook& Hook() {
    static MessageBoxHook hook;
    return hook;
}

std::function<void()>& BeepHook() {
    static std::function<void()> hook;
    return hook;
}

QMessageBox::Icon ToQt(MsgIcon icon) {
    // There is no default case, so a compiler that checks enum switches can point out a new icon
    // left unmapped.
    switch (icon) {
        case MsgIcon::Error: return QMessageBox::Critical;
        case MsgIcon::Exclamation: return QMessageBox::Warning;
        case MsgIcon::Information: return QMessageBox::Information;
        case MsgIcon::Question: return QMessageBox::Question;
        case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

int MessageBox(QWidget* parent, const QString& text, const QString& caption, MsgIcon icon, MsgButtons buttons) {
    if (Hook()) return Hook()(MessageBoxRequest{parent, text, caption, icon, buttons});

    QMessageBox box(ToQt(icon), caption, text, QMessageBox::NoButton, parent);
    // The answer when the box ends without a known button. Cancel suits each set that has a Cancel
    // button; the other two sets override it, so YesNo gives IDNO and Ok gives IDOK.
    int escapeResult = IDCANCEL;
    switch (buttons) {
        case MsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            escapeResult = IDOK;
            break;
        case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            escapeResult = IDNO;
            break;
        case MsgButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        case MsgButtons::RetryCancel: box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel); break;
    }
    box.exec();
    // With no button clicked, standardButton yields NoButton and the default branch applies.
    switch (box.standardButton(box.clickedButton())) {
        case QMessageBox::Ok: return IDOK;
        case QMessageBox::Cancel: return IDCANCEL;
        case QMessageBox::Yes: return IDYES;
        case QMessageBox::No: return IDNO;
        case QMessageBox::Retry: return IDRETRY;
        default: return escapeResult;
    }
}

void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }

void MessageBeep() {
    if (BeepHook()) {
        BeepHook()();
        return;
    }
    QApplication::beep();
}

void SetBeepHook(std::function<void()> hook) { BeepHook() = std::move(hook); }

}  // namespace pingtide::gui
