/*
 * Recognises the window thread as the one the application object lives in, and runs functions
 * there for workers.
 */
#include "gui/platform/Background.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace pingtide::gui {

void PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool IsUiThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void RunOnUiThread(const std::function<void()>& fn) {
    auto* app = QCoreApplication::instance();
    // A blocking queued call to its own thread would deadlock, so fn runs directly.
    if (!app || IsUiThread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(
        app, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

}  // namespace pingtide::gui
