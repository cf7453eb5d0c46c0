// The run's progress interface on screen: every call of the worker is
// carried out by the user interface thread on the progress window, and the
// worker waits for it, so labels, bars and status texts keep their order.
#pragma once
#include <QPointer>
#include <QString>

#include "core/ping/PingRun.h"

class QWidget;

namespace pingtide::gui {

class CProgressDlg;

class CGuiPingProgress : public IPingProgress {
public:
    // owner: the window that owns the empty-list message box.
    CGuiPingProgress(CProgressDlg* progress, QWidget* owner);

    void ShowStatus(const std::string& text) override;
    void SetBlog(const std::string& blogUrl) override;
    void SetEngine(const std::string& engineHost) override;
    void SetRanges(int totalMax, int currentMax) override;
    void StepTotal() override;
    void StepCurrent() override;
    void ShowProgress() override;
    void HideProgress() override;
    void EmptyBlogList() override;
    void PingFinished(const PingRecord& record) override;

private:
    // Runs fn with the progress window on the user interface thread; nothing
    // when the window is gone.
    template <class Fn>
    void OnWindow(Fn fn);

    QPointer<CProgressDlg> m_progress;
    QPointer<QWidget> m_owner;
};

}  // namespace pingtide::gui
