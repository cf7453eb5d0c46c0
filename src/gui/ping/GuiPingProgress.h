// The run's progress interface on screen. The worker never waits for the
// window: each call records what the window should show and posts one
// message to the window thread, which shows the latest state at most about
// 30 times a second. Only a question to the user waits for its answer.
#pragma once
#include <QPointer>
#include <QString>
#include <memory>

#include "core/ping/PingRun.h"

class QWidget;

namespace pingtide::gui {

class CProgressDlg;

class CGuiPingProgress : public IPingProgress {
public:
    // Screen updates of a run come at least this far apart (ms); showing and
    // hiding the window do not wait.
    static constexpr int kMinUpdateMs = 33;

    // owner: the window that owns the empty-list message box.
    CGuiPingProgress(CProgressDlg* progress, QWidget* owner);
    ~CGuiPingProgress() override;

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

    struct Shared;  // what the worker asked for and the window has not shown yet

private:
    // Changes the wanted state under its lock and makes sure the window
    // thread will show it (at once when now).
    template <class Fn>
    void Change(Fn fn, bool now = false);

    std::shared_ptr<Shared> m_shared;
    QPointer<QWidget> m_owner;
};

}  // namespace pingtide::gui
