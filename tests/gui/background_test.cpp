// Work off the window thread: the window thread keeps handling events while
// it waits, and the result comes back to it.
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "gui/platform/Background.h"

using namespace pingtide::gui;

class BackgroundTest : public QObject {
    Q_OBJECT
private slots:
    void ResultComesBackAfterWorkOnAnotherThread() {
        QThread* const uiThread = QThread::currentThread();
        QThread* workThread = nullptr;
        const int result = RunAndWait([&] {
            workThread = QThread::currentThread();
            return 42;
        });
        QCOMPARE(result, 42);
        QVERIFY(workThread != nullptr);
        QVERIFY(workThread != uiThread);
    }

    void EventsAreHandledWhileWaiting() {
        // The work ends only once a timer of the waiting thread has fired:
        // a wait that handles no events would never return.
        std::atomic<bool> timerFired{false};
        QTimer::singleShot(20, [&] { timerFired = true; });
        const bool sawTimer = RunAndWait([&] {
            for (int i = 0; i < 500 && !timerFired; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return timerFired.load();
        });
        QVERIFY(sawTimer);
    }

    void BusyWindowIsShownOnlyForTheWait() {
        QWidget busy;
        std::atomic<bool> shownDuringWork{false};
        QTimer::singleShot(0, [&] { shownDuringWork = busy.isVisible(); });
        RunAndWait(
            [&] {
                for (int i = 0; i < 500 && !shownDuringWork; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            },
            &busy);
        QVERIFY(shownDuringWork);
        QVERIFY(!busy.isVisible());
    }

    void CancelRaisedWhileWaitingReachesTheWork() {
        CancelToken cancel{false};
        QTimer::singleShot(20, [&] { cancel = true; });
        const int rounds = RunAndWait(
            [](const CancelToken& token) {
                int n = 0;
                for (; n < 500 && !token; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return n;
            },
            cancel);
        QVERIFY(cancel);
        QVERIFY(rounds < 500);
    }

    void ProgressFromTheWorkRunsOnTheWindowThreadInOrder() {
        QObject context;
        QStringList seen;
        QList<QThread*> threads;
        RunAndWait([&] {
            for (const char* step : {"one", "two", "three"})
                PostToUiThread(&context, [&, step] {
                    seen << QString::fromLatin1(step);
                    threads << QThread::currentThread();
                });
        });
        // Handed over before the work ended, so run before the wait returns.
        QCOMPARE(seen, (QStringList{"one", "two", "three"}));
        for (QThread* thread : threads) QCOMPARE(thread, QThread::currentThread());
    }

    // The caller goes on at once; the result comes to the window thread.
    void CallbackGetsTheResultOnTheWindowThreadWithoutAWait() {
        QObject context;
        std::atomic<bool> go{false};
        int got = 0;
        QThread* callbackThread = nullptr;
        auto task = RunThenCallback(
            &context,
            [&go](const CancelToken&) {
                for (int i = 0; i < 1000 && !go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return go ? 42 : -1;
            },
            [&](int result) {
                got = result;
                callbackThread = QThread::currentThread();
            });
        // The work cannot end before this line: the call did not wait for it.
        QVERIFY(!task->done);
        go = true;
        QTRY_VERIFY_WITH_TIMEOUT(task->done, 10000);
        QCOMPARE(got, 42);
        QCOMPARE(callbackThread, QThread::currentThread());
    }

    // A raised token reaches the work, and a cancelled task hands nothing back.
    void CancelledTaskEndsWithoutItsCallback() {
        QObject context;
        bool called = false;
        auto task = RunThenCallback(
            &context,
            [](const CancelToken& cancel) {
                int n = 0;
                for (; n < 1000 && !cancel; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return n;
            },
            [&](int) { called = true; });
        task->cancel = true;
        QTRY_VERIFY_WITH_TIMEOUT(task->done, 10000);
        QCoreApplication::processEvents();
        QVERIFY(!called);
    }

    // A window gone before the result is in is not called, and the task still ends.
    void GoneContextIsNotCalled() {
        auto context = std::make_unique<QObject>();
        std::atomic<bool> go{false};
        bool called = false;
        auto task = RunThenCallback(
            context.get(),
            [&go](const CancelToken&) {
                for (int i = 0; i < 1000 && !go; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return 1;
            },
            [&](int) { called = true; });
        context.reset();
        go = true;
        QTRY_VERIFY_WITH_TIMEOUT(task->done, 10000);
        QVERIFY(!called);
    }

    // Last: the quit stays in force for this program's later loops.
    void QuitWhileWaitingStillServesTheWork() {
        // The program is told to quit while the work runs; the work then
        // needs the window thread once more (a progress line, a question).
        // Waiting for it without handling events would never let that run.
        std::atomic<bool> quitAsked{false};
        QTimer::singleShot(0, [&] {
            QCoreApplication::exit(0);
            quitAsked = true;
        });
        QObject context;
        const bool served = RunAndWait([&] {
            for (int i = 0; i < 500 && !quitAsked; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::atomic<bool> ran{false};
            PostToUiThread(&context, [&] { ran = true; });
            for (int i = 0; i < 500 && !ran; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return ran.load();
        });
        QVERIFY(quitAsked);
        QVERIFY(served);
        // A blocking hand-over as the run's progress uses, after the quit.
        int value = 0;
        RunAndWait([&] { RunOnUiThread([&] { value = 7; }); });
        QCOMPARE(value, 7);
    }
};

QTEST_MAIN(BackgroundTest)
#include "background_test.moc"
