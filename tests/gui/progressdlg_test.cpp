// The progress window on its own: its controls, the placeholder ranges, the
// clip, the bars' steps and the Cancel token.
#include <QImage>
#include <QLabel>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <atomic>

#include "gui/platform/CAnimateCtrl.h"
#include "gui/ping/CProgressDlg.h"

using namespace pingtide::gui;

// The tests run the progress window by hand, without a ping run behind it. A typical test creates
// the window, drives it through its own methods or through simulated input, reads the controls
// back and ends with DestroyWindow. The cancel flag is shared by address between the test and the
// window, so both see the same atomic.
class ProgressDlgTest : public QObject {
    Q_OBJECT
private slots:
    // Create is not called here, so the controls, their texts and both clips must already exist
    // once the constructor returns.
    void controlsOfTheTemplate() {
        CProgressDlg dlg;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Pinging Blogs to XML RPC Directories"));
        QCOMPARE(dlg.GetDlgItemText(1003), QStringLiteral("To:"));
        QCOMPARE(dlg.GetDlgItemText(CProgressDlg::IDC_CANCEL), QStringLiteral("&Cancel"));
        // These three texts start blank. The loop passes the id as the failure message, since the
        // check alone would not tell which one was filled.
        for (int id : {1001, 1002, 1004}) QVERIFY2(dlg.GetDlgItemText(id).isEmpty(), qPrintable(QString::number(id)));
        QVERIFY(dlg.TotalBar());
        QVERIFY(dlg.CurrentBar());
        QVERIFY(dlg.WindowClip());
        QVERIFY(dlg.RunClip());
        // Created hidden: the run control shows it.
        QVERIFY(!dlg.isVisible());
    }

    void barsStartWithPlaceholderRanges() {
        CProgressDlg dlg;
        dlg.Create(nullptr);
        // Both bars must show 0 to 6 until SetTotalRange or SetCurrentRange gives them the real
        // size of the work.
        for (QProgressBar* bar : {dlg.TotalBar(), dlg.CurrentBar()}) {
            QCOMPARE(bar->minimum(), 0);
            QCOMPARE(bar->maximum(), 6);
            QCOMPARE(bar->value(), 0);
        }
        dlg.DestroyWindow();
    }

    void windowClipPlaysOurAnimation() {
        CProgressDlg dlg;
        dlg.Create(nullptr);
        dlg.show();
        CAnimateCtrl* clip = dlg.WindowClip();
        QVERIFY(clip->IsOpen());
        QVERIFY(clip->IsPlaying());
        QMovie* movie = clip->Movie();
        QCOMPARE(movie->frameCount(), 41);
        QCOMPARE(movie->frameRect().size(), QSize(34, 36));
        // QMovie reports the delay after the current frame here, so this checks one frame's timing
        // and not that of the whole clip.
        QCOMPARE(movie->nextFrameDelay(), 40);
        QCOMPARE(movie->loopCount(), -1);  // repeats without end
        // Every frame decodes, and the globe turns: the frames differ.
        QImage first;
        // A set keeps equal frames once, so its size is the number of different pictures.
        QSet<QByteArray> distinct;
        for (int i = 0; i < movie->frameCount(); ++i) {
            QVERIFY2(movie->jumpToFrame(i), qPrintable(QString::number(i)));
            const QImage frame = movie->currentImage();
            QCOMPARE(frame.size(), QSize(34, 36));
            // QByteArray copies the pixels, so the entry stays valid after this pass's frame is
            // gone.
            distinct.insert(QByteArray(reinterpret_cast<const char*>(frame.constBits()), frame.sizeInBytes()));
        }
        // The limit of 20 out of 41 frames leaves room for repeated pictures but fails for a still
        // one.
        QVERIFY(distinct.size() > 20);

        // The run's clip is opened by the run itself.
        QVERIFY(!dlg.RunClip()->IsOpen());
        dlg.ShowRunning();
        QVERIFY(dlg.RunClip()->IsOpen());
        QVERIFY(dlg.RunClip()->IsPlaying());
        QVERIFY(dlg.isVisible());
        dlg.DestroyWindow();
    }

    void stepsWrapPastTheMaximum() {
        CProgressDlg dlg;
        dlg.Create(nullptr);
        // The two bars get different limits, so a setter that reached the wrong bar would show in
        // the maximums below.
        dlg.SetCurrentRange(3);
        dlg.SetTotalRange(2);
        QCOMPARE(dlg.CurrentBar()->maximum(), 3);
        QCOMPARE(dlg.TotalBar()->maximum(), 2);
        QList<int> seen;
        for (int i = 0; i < 6; ++i) {
            dlg.StepCurrent();
            seen << dlg.CurrentBar()->value();
        }
        // The step after the maximum lands on 1, not 0: with a maximum of 3, step 4 shows 1 and
        // step 6 shows 3 again.
        QCOMPARE(seen, (QList<int>{1, 2, 3, 1, 2, 3}));
        // Several steps at once land where as many single steps land.
        for (int steps = 0; steps <= 7; ++steps) {
            dlg.SetCurrentRange(3);
            for (int i = 0; i < steps; ++i) dlg.StepCurrent();
            const int oneByOne = dlg.CurrentBar()->value();
            // Setting the range again puts the value back to 0, so the single call starts from the
            // same place as the loop did.
            dlg.SetCurrentRange(3);
            dlg.StepCurrent(steps);
            QCOMPARE(dlg.CurrentBar()->value(), oneByOne);
        }
        dlg.StepTotal();
        dlg.StepTotal();
        QCOMPARE(dlg.TotalBar()->value(), 2);
        // A new range starts from 0 again.
        dlg.SetCurrentRange(5);
        QCOMPARE(dlg.CurrentBar()->value(), 0);
        dlg.DestroyWindow();
    }

    void cancelRaisesTheTokenAndDisablesTheButton() {
        CProgressDlg dlg;
        dlg.Create(nullptr);
        std::atomic<bool> cancel{false};
        // The window gets the address of a local flag, so DestroyWindow is called below while that
        // flag is still alive.
        dlg.SetCancelToken(&cancel);
        dlg.show();
        auto* button = dlg.Item<QPushButton>(CProgressDlg::IDC_CANCEL);
        QVERIFY(button->isEnabled());
        QVERIFY(!cancel);
        QTest::mouseClick(button, Qt::LeftButton);
        // Cancel is a request: the button goes dead so it can't be pressed twice, while the window
        // stays up.
        QVERIFY(!button->isEnabled());
        QVERIFY(dlg.isVisible());
        QVERIFY(cancel);
        dlg.DestroyWindow();
    }

    void escapeAndCloseBoxActAsCancel() {
        {
            CProgressDlg dlg;
            dlg.Create(nullptr);
            std::atomic<bool> cancel{false};
            dlg.SetCancelToken(&cancel);
            dlg.show();
            // The key goes to the dialog itself and not to the button, so the dialog has to turn
            // Escape into Cancel.
            QTest::keyClick(&dlg, Qt::Key_Escape);
            QVERIFY(dlg.isVisible());
            QVERIFY(!dlg.GetDlgItem(CProgressDlg::IDC_CANCEL)->isEnabled());
            QVERIFY(cancel);
            dlg.DestroyWindow();
        }
        {
            // A fresh dialog is needed, because the first one's button is already disabled and
            // would prove nothing about the close box.
            CProgressDlg dlg;
            dlg.Create(nullptr);
            std::atomic<bool> cancel{false};
            dlg.SetCancelToken(&cancel);
            dlg.show();
            QVERIFY(!dlg.close());  // the close box: the window refuses to go
            QVERIFY(dlg.isVisible());
            QVERIFY(!dlg.GetDlgItem(CProgressDlg::IDC_CANCEL)->isEnabled());
            QVERIFY(cancel);
            dlg.DestroyWindow();
        }
    }

    // With no token set there is no flag to raise, so the Cancel path has to cope with its absence
    // and still disable the button.
    void cancelWithoutATokenOnlyDisablesTheButton() {
        CProgressDlg dlg;
        dlg.Create(nullptr);
        dlg.show();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.GetDlgItem(CProgressDlg::IDC_CANCEL)->isEnabled());
        dlg.DestroyWindow();
    }
};

QTEST_MAIN(ProgressDlgTest)
#include "progressdlg_test.moc"
