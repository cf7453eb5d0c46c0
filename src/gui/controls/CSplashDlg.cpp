#include "gui/controls/CSplashDlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include "gui/platform/Background.h"
#include "gui/platform/Resources.h"

PINGTIDE_USE_DIALOG_TEMPLATE(146);

namespace pingtide::gui {

CSplashDlg::CSplashDlg() : CDialog(IDD, nullptr) {
    // A bitmap shows at its own size, and the window is just the picture:
    // dialog units from this system's font would leave a strip beside it.
    const QPixmap picture = LoadResourcePixmap(kSplashBitmap, QSize());
    if (auto* label = findChild<QLabel*>(); label && !picture.isNull()) {
        // Its size in the window's pixels: a sharper picture for a scaled
        // screen covers the same area.
        const QSize size = picture.deviceIndependentSize().toSize();
        label->setPixmap(picture);
        label->setGeometry(0, 0, size.width(), size.height());
        setFixedSize(size);
    }
}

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
    // Centred on the screen: the owner has no place of its own yet.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = splash->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        splash->move(frame.topLeft());
    }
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
