// The run's progress interface on screen. The worker never waits for the
// window: each call records what the window should show and posts one
// message to the window thread, which shows the latest state at most about
// 30 times a second.
#pragma once
#include <memory>

#include "core/ping/PingRun.h"

namespace pingtide::gui {

class CProgressDlg;

class CGuiPingProgress : public IPingProgress {
public:
    // Screen updates of a run come at least this far apart (ms); showing and
    // hiding the window do not wait.
    static constexpr int kMinUpdateMs = 33;

    explicit CGuiPingProgress(CProgressDlg* progress);
    ~CGuiPingProgress() override;

    void ShowStatus(const std::string& text) override;
    void PingStarted(const std::string& blogUrl, const std::string& engineHost) override;
    void PingEnded(const PingRecord& record) override;
    // The first totals set the bars' ranges and show the window running; the
    // last (ended) hide it.
    void TotalsChanged(const PingRunTotals& totals) override;

    struct Shared;  // what the worker asked for and the window has not shown yet

private:
    // Changes the wanted state under its lock and makes sure the window
    // thread will show it (at once when now).
    template <class Fn>
    void Change(Fn fn, bool now = false);

    std::shared_ptr<Shared> m_shared;
    // The run's thread only: what the window was told so far.
    bool m_bShown = false;
    int m_nBlogsDone = 0;
    int m_nPingsDone = 0;
};

}  // namespace pingtide::gui
