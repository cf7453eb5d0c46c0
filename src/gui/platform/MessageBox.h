// Message boxes and the warning beep. Tests answer the boxes through the hook,
// so no real box opens.
#pragma once
#include <QString>
#include <functional>

#include "gui/platform/DialogIds.h"

class QWidget;

namespace pingtide::gui {

enum class MsgIcon { None, Error, Exclamation, Information, Question };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };

struct MessageBoxRequest {
    QWidget* parent = nullptr;
    QString text;
    QString caption;
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
};

// Shows a modal box and returns the button pressed: IDOK, IDCANCEL, IDYES,
// IDNO or IDRETRY. Closing the box counts as Cancel (or No for Yes/No, or OK
// when OK is the only button).
int MessageBox(QWidget* parent, const QString& text, const QString& caption = QStringLiteral("Pingtide"),
               MsgIcon icon = MsgIcon::None, MsgButtons buttons = MsgButtons::Ok);

// While set, MessageBox calls the hook instead of opening a box and returns
// its answer. Pass an empty function to remove it.
using MessageBoxHook = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHook(MessageBoxHook hook);

// The exclamation beep.
void MessageBeep();

// While set, MessageBeep calls the hook instead of beeping.
void SetBeepHook(std::function<void()> hook);

}  // namespace pingtide::gui
