// Work off the window thread: the window thread keeps handling events while
// it waits, and the result comes back to it.
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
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
                for (int i = 0; i < 500 && !shownDuringWork; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
