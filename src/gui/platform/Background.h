// Work off the window thread: the one way a window waits for a worker, and
// the ways a worker hands something to the window thread.
#pragma once
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace pingtide::gui {

// A request to stop that a window raises and its work looks at. The work
// ends early on it, in its own time, and still returns a result.
using CancelToken = std::atomic<bool>;

// Runs work on a thread of its own while the calling window thread keeps
// handling events in a local loop, and returns the work's result on that
// thread. The thread is joined before this returns, so nothing it set up
// (a TLS library's per-thread state, say) outlives the call. busyWindow, when
// given, is shown for the wait and hidden after it. The caller disables the
// commands that could start the same work again.
template <class Work>
auto RunAndWait(Work&& work, QWidget* busyWindow = nullptr) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    QPointer<QWidget> busy(busyWindow);
    if (busy) busy->show();

    QEventLoop loop;
    std::atomic<bool> done{false};
    std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> result{};
    std::thread worker([&] {
        if constexpr (std::is_void_v<Result>) {
            work();
        } else {
            result.emplace(work());
        }
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // A quit of the whole program ends the loop early (and any new loop at
    // once). The work is still waited for, so it never outlives what it was
    // given, and events are still handled meanwhile: the work may be waiting
    // for this thread (a progress line, a question to the user).
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    worker.join();

    if (busy) busy->hide();
    if constexpr (!std::is_void_v<Result>) return std::move(*result);
}

// As above, for work that can be cancelled: work(cancel) is run, and the
// window raises cancel (a Cancel button, a quit) while it waits.
template <class Work>
auto RunAndWait(Work&& work, const CancelToken& cancel, QWidget* busyWindow = nullptr)
    -> std::invoke_result_t<Work, const CancelToken&> {
    return RunAndWait([&work, &cancel] { return work(cancel); }, busyWindow);
}

// What the caller of RunThenCallback keeps of the work: the token that tells
// it to give up, and whether it is over.
struct BackgroundTask {
    CancelToken cancel{false};
    // The work has returned and its callback has run, or will never run.
    std::atomic<bool> done{false};
};

// Runs work(cancel) on a thread of its own that nobody waits for, then
// callback(result) on the window thread, unless context is gone or the task
// was cancelled by then. The caller goes on at once: a quit never waits for
// the work, which ends on its own once cancel is raised.
template <class Work, class Callback>
std::shared_ptr<BackgroundTask> RunThenCallback(QObject* context, Work work, Callback callback) {
    auto task = std::make_shared<BackgroundTask>();
    QPointer<QObject> target(context);
    std::thread([task, target, work = std::move(work), callback = std::move(callback)] {
        auto result = work(static_cast<const CancelToken&>(task->cancel));
        auto* app = QCoreApplication::instance();
        if (!app || task->cancel) {
            task->done = true;
            return;
        }
        // Handed to the application object, which outlives every window, so
        // done is set even when context is gone first.
        QMetaObject::invokeMethod(
            app,
            [task, target, callback, result] {
                if (target && !task->cancel) callback(result);
                task->done = true;
            },
            Qt::QueuedConnection);
    }).detach();
    return task;
}

// Progress from the work: hands fn to the thread of context without waiting
// for it, so a busy window never holds the work up. Nothing runs once
// context is gone.
template <class Fn>
void PostToUiThread(QObject* context, Fn&& fn) {
    QMetaObject::invokeMethod(context, std::forward<Fn>(fn), Qt::QueuedConnection);
}

// Runs fn on the window thread and waits until it has run (a message box
// the work must have answered). Called on the window thread, it runs fn at
// once. Needs a QApplication.
void RunOnUiThread(const std::function<void()>& fn);

// True on the window thread.
bool IsUiThread();

// Handles every event waiting for the calling thread, then returns: only for
// painting a window once before the thread goes on (the splash).
void PumpMessages();

}  // namespace pingtide::gui
