// The progress window of a ping run (template 129): which blog goes to which
// engine, two bars, two animations, the connection's status line and Cancel.
// Its Cancel raises the run's cancel token; the run looks at it.
#pragma once
#include <QString>

#include "gui/platform/Background.h"
#include "gui/platform/CDialog.h"

class QProgressBar;

namespace pingtide::gui {

class CAnimateCtrl;

class CProgressDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 129;
    static constexpr int IDC_BLOG = 1001;
    static constexpr int IDC_ENGINE = 1002;
    static constexpr int IDC_STATUS = 1004;
    static constexpr int IDC_TOTAL = 1012;
    static constexpr int IDC_CANCEL = 1013;
    static constexpr int IDC_CLIP_RUN = 1048;  // started by the run
    static constexpr int IDC_CURRENT = 1049;
    static constexpr int IDC_CLIP_WINDOW = 1073;  // started by the window itself
    static constexpr int kClipResource = 101;
    static constexpr int kPlaceholderRange = 6;

    CProgressDlg();

    bool OnInitDialog() override;
    // Cancel button, Escape and the close box: raises the cancel token (when
    // one is set) and disables the button; the window stays.
    void OnCancel() override;

    // The run's cancel token, raised by OnCancel, as the busy window's Cancel
    // raises its work's; the run looks at it.
    void SetCancelToken(CancelToken* token) { m_pCancel = token; }

    void SetTotalRange(int n);
    void SetCurrentRange(int n);
    // Steps one at a time (shown once); past its maximum a bar starts again
    // from its minimum.
    void StepTotal(int steps = 1);
    void StepCurrent(int steps = 1);
    void SetBlogText(const QString& text);
    void SetEngineText(const QString& text);
    void SetStatusText(const QString& text);
    // The run begins: shown in its normal state, clip 101 playing in 1048.
    void ShowRunning();

    QProgressBar* TotalBar() const;
    QProgressBar* CurrentBar() const;
    CAnimateCtrl* WindowClip() const;
    CAnimateCtrl* RunClip() const;
    QString StatusText() const { return m_sStatus; }

private:
    static void Step(QProgressBar* bar, int steps);

    QString m_sStatus;
    CancelToken* m_pCancel = nullptr;
};

}  // namespace pingtide::gui
