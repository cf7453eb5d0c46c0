#include "CSplashDlg.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "platform/Pump.h"

PINGTIDE_USE_DIALOG_TEMPLATE(146);

namespace pingtide::gui {

CSplashDlg::CSplashDlg() : CDialog(146, nullptr) {}

void CSplashDlg::StartHider(int milliseconds) {
    QPointer<CSplashDlg> self(this);
    QTimer::singleShot(milliseconds, this, [self] {
        if (self) self->hide();
    });
}

CSplashDlg* CSplashDlg::ShowSplash(QWidget* owner, int milliseconds) {
    auto* splash = new CSplashDlg();
    splash->Create(owner);
    splash->show();
    splash->StartHider(milliseconds);
    splash->PumpDialogMessages();
    return splash;
}

void CSplashDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        OnCancel();
        return;
    }
    CDialog::mousePressEvent(event);
}

}  // namespace pingtide::gui
