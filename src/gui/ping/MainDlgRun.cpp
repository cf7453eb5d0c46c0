// The ping run from the main window: the one-time tip, the progress window,
// the worker thread, the wait loop and the results window.
#include <QString>
#include <chrono>
#include <memory>
#include <thread>

#include "CProgressDlg.h"
#include "CResultsDlg.h"
#include "GuiPingProgress.h"
#include "app/CMainDlg.h"
#include "app/Settings.h"
#include "ping/PingRun.h"
#include "ping/TooSoonGuard.h"
#include "platform/MessageBox.h"
#include "platform/Settings.h"

namespace pingtide::gui {
namespace {

constexpr const char* kTipMark = "m_bFirstTimeNotice";
constexpr auto kPollInterval = std::chrono::milliseconds(5);

// The tip is skipped only when the mark reads "1" ("-" counts as empty).
bool TipAlreadyShown() {
    const QString mark = GetRegistryString(QString::fromLatin1(kTipMark));
    if (mark.isEmpty() || mark == QStringLiteral("-")) return false;
    if (mark != QStringLiteral("0") && mark != QStringLiteral("1")) return false;
    return mark.toInt() != 0;
}

void ShowFirstTimeTip(QWidget* owner) {
    if (TipAlreadyShown()) return;
    MessageBox(owner,
               QStringLiteral("Quick Tip!\n\nIf you are behind a firewall, you may need to temporarily disable it "
                              "before you begin submissions."),
               QStringLiteral("Pingtide"), MsgIcon::Information, MsgButtons::Ok);
    // When this cannot be written the tip simply comes again next time.
    SetRegistryString(QString::fromLatin1(kTipMark), QStringLiteral("1"));
}

// Asks once before a run that would hold back pings an engine accepted a
// short while ago. False: the user cancelled the run.
bool AskAboutTooSoonPings(QWidget* owner, PingRunParams& params) {
    const int interval = MinPingInterval();
    std::vector<TooSoonPing> held = FindTooSoonPings(params, interval);
    if (held.empty()) return true;
    const int answer = MessageBox(owner, QString::fromStdString(TooSoonQuestion(held.size(), interval)),
                                  QStringLiteral("Pingtide"), MsgIcon::Question, MsgButtons::YesNoCancel);
    if (answer == IDCANCEL) return false;
    if (answer == IDNO) params.tooSoon = std::move(held);  // Yes: send them all
    return true;
}

}  // namespace

void CMainDlg::RunPings(bool bSelectedOnly) {
    if (m_bRunInProgress) return;  // one run at a time
    SetRunInProgress(true);

    PingRunParams params;
    params.programDir = m_sProgramDir;
    params.bSelectedOnly = bSelectedOnly;
    if (bSelectedOnly) params.selectedUrls = SelectedUrls();
    if (!AskAboutTooSoonPings(this, params)) {
        SetRunInProgress(false);
        if (m_bQuitAfterRun) EndDialog(IDOK);
        return;
    }

    ShowFirstTimeTip(this);

    auto progress = std::make_unique<CProgressDlg>();
    progress->Create(this);
    progress->show();
    PumpDialogMessages();

    CGuiPingProgress bridge(progress.get(), this);
    params.progress = &bridge;

    g_bPingDone = false;
    g_bPingCancel = false;
    std::thread worker([params] { PingWorker(params); });

    while (!g_bPingDone) {
        if (progress->PollCancel()) {
            g_bPingCancel = true;
            // Further presses change nothing; the ping in progress finishes.
            while (!g_bPingDone) {
                progress->PollCancel();
                std::this_thread::sleep_for(kPollInterval);
            }
            break;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    worker.join();

    progress->DestroyWindow();
    progress.reset();

    if (g_bResultsReady && !m_bQuitAfterRun) {
        CResultsDlg results(this);
        results.SetProgramDir(m_sProgramDir);
        results.DoModal();
        g_bResultsReady = false;
    }

    SetRunInProgress(false);
    if (m_bQuitAfterRun) EndDialog(IDOK);
}

}  // namespace pingtide::gui
