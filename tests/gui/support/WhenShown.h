// Acting on a window as soon as it shows, also while a modal window or a
// wait loop handles the events.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace pingtide::test {

// Calls fn once with the first visible top-level window of type T, polling
// every 20 ms. Returns the polling timer (owned by the application), so a
// caller may stop it when the window never came.
template <class T, class Fn>
QTimer* WhenShown(Fn fn) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* window = qobject_cast<T*>(w); window && window->isVisible()) {
                timer->stop();
                timer->deleteLater();
                fn(window);
                return;
            }
        }
    });
    timer->start();
    return timer;
}

}  // namespace pingtide::test
