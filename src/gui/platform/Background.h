// Work off the window thread: the one way a window waits for a worker.
#pragma once
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

namespace pingtide::gui {

// Runs work on a pool thread while the calling window thread keeps handling
// events in a local loop, and returns the work's result on that thread.
// busyWindow, when given, is shown for the wait and hidden after it. The
// caller disables the commands that could start the same work again.
template <class Work>
auto RunAndWait(Work&& work, QWidget* busyWindow = nullptr) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    QPointer<QWidget> busy(busyWindow);
    if (busy) busy->show();

    QFutureWatcher<Result> watcher;
    QEventLoop loop;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run(std::forward<Work>(work)));
    // A quit of the whole program also ends this loop early; the result is
    // still waited for below, so the work never outlives what it was given.
    if (!watcher.isFinished()) loop.exec();
    watcher.waitForFinished();

    if (busy) busy->hide();
    if constexpr (!std::is_void_v<Result>) return watcher.result();
}

}  // namespace pingtide::gui
