// The ping run from the main window: the one-time tip, the progress window,
// the run off the window thread and the results window.
#include <QCoreApplication>
#include <QString>
#include <atomic>
#include <memory>

#include "gui/ping/CProgressDlg.h"
#include "gui/ping/CResultsDlg.h"
#include "gui/ping/GuiPingProgress.h"
#include "gui/app/CMainDlg.h"
#include "core/app/ListText.h"
#include "core/app/Settings.h"
#include "core/app/Text.h"
#include "core/ping/PingRun.h"
#include "core/ping/RunLock.h"
#include "core/ping/TooSoonGuard.h"
#include "gui/platform/Background.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Settings.h"

namespace pingtide::gui {
namespace {

constexpr const char* kTipMark = "m_bFirstTimeNotice";

// The tip is skipped only when the mark reads "1" ("-" counts as empty).
bool TipAlreadyShown() {
    const QString mark = ReadSetting(QString::fromLatin1(kTipMark));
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
    WriteSetting(QString::fromLatin1(kTipMark), QStringLiteral("1"));
}

// Asks once before a run that would hold back pings an engine accepted a
// short while ago. False: the user cancelled the run. Without ask they are
// held back unasked: a run of the blogs with news would count pings of
// blogs that may have none.
bool AskAboutTooSoonPings(QWidget* owner, PingRunParams& params, bool ask) {
    const IntervalSetting setting = ReadMinPingInterval();
    static bool s_bReported = false;  // a bad setting is told once per session
    if (!setting.problem.empty() && !s_bReported) {
        s_bReported = true;
        MessageBox(owner, QString::fromStdString(setting.problem), QStringLiteral("Pingtide"), MsgIcon::Exclamation,
                   MsgButtons::Ok);
    }
    const int interval = setting.minutes;
    std::vector<TooSoonPing> held = FindTooSoonPings(params, interval);
    if (held.empty()) return true;
    if (!ask) {
        params.tooSoon = std::move(held);
        return true;
    }
    const int answer = MessageBox(owner, QString::fromStdString(TooSoonQuestion(held.size(), interval)),
                                  QStringLiteral("Pingtide"), MsgIcon::Question, MsgButtons::YesNoCancel);
    if (answer == IDCANCEL) return false;
    if (answer == IDNO) params.tooSoon = std::move(held);  // Yes: send them all
    return true;
}

// One line of at most 200 characters.
std::string OneLineExcerptOf(const std::string& text) { return CollapseSpaces(ControlsToSpaces(text), 200); }

// The blogs whose feed or page could not be read, each with its reason on
// one line: the first kMaxListed, then how many more.
QString NewsProblemsText(const std::vector<NewsProblem>& problems) {
    constexpr std::size_t kMaxListed = 10;
    constexpr std::size_t kMaxLine = 200;
    auto oneLine = [](const std::string& text) { return CollapseSpaces(ControlsToSpaces(text), kMaxLine); };
    const std::size_t n = problems.size();
    std::string text = std::to_string(n) + (n == 1 ? " blog could not be checked for news and was not pinged:"
                                                   : " blogs could not be checked for news and were not pinged:");
    for (std::size_t i = 0; i < n && i < kMaxListed; ++i)
        text += "\n" + oneLine(problems[i].blogUrl) + ": " + oneLine(problems[i].reason);
    if (n > kMaxListed) text += "\nand " + std::to_string(n - kMaxListed) + " more";
    return QString::fromStdString(text);
}

}  // namespace

void CMainDlg::RunPings(bool bSelectedOnly) {
    if (!BeginWork()) return;  // one run at a time

    // One run at a time per program directory, pingtide-cli's included.
    // Taken before the guard reads the history, held until the results
    // window is closed: its pages are this run's until then.
    RunLock lock;
    if (lock.Take(m_sProgramDir) == RunLock::State::Busy) {
        MessageBox(this, QString::fromLatin1(kRunInProgressMessage), QStringLiteral("Pingtide"), MsgIcon::Information,
                   MsgButtons::Ok);
        if (EndWork()) EndDialog(IDOK);
        return;
    }

    PingRunParams params;
    params.programDir = m_sProgramDir;
    params.selectedOnly = bSelectedOnly;
    if (bSelectedOnly) params.selectedUrls = SelectedUrls();
    params.changedOnly = m_bOnlyBlogsWithNews;
    if (!AskAboutTooSoonPings(this, params, !params.changedOnly)) {
        if (EndWork()) EndDialog(IDOK);
        return;
    }

    ShowFirstTimeTip(this);

    auto progress = std::make_unique<CProgressDlg>();
    progress->Create(this);
    // Its Cancel stops the run as Quit does; further presses change nothing
    // and the pings in flight finish.
    progress->SetCancelToken(&m_cancel);
    progress->show();

    CGuiPingProgress bridge(progress.get());
    params.jobs = ReadPingJobs();
    params.cancel = &m_cancel;

    // The run's own outcome comes back from its thread; the window keeps
    // handling events meanwhile.
    const PingRunSummary summary = RunAndWait([&params, &bridge] { return PingBlogs(params, bridge); });

    progress->DestroyWindow();
    progress.reset();

    if (!summary.blogsLoaded) {
        MessageBox(this, QString::fromLatin1(kEmptyBlogListMessage), QCoreApplication::applicationName(),
                   MsgIcon::Error);
    }

    if (summary.notRecorded > 0) {
        MessageBox(this,
                   QString::fromStdString(
                       std::to_string(summary.notRecorded) + (summary.notRecorded == 1 ? " ping was" : " pings were") +
                       " not recorded in the history, so they may be sent again soon: " + summary.historyProblem),
                   QStringLiteral("Pingtide"), MsgIcon::Exclamation, MsgButtons::Ok);
    }

    // Lines a newer version wrote: this one does not ping them, and says so.
    if (!summary.unknownEngines.empty()) {
        std::string text;
        for (const EngineLine& engine : summary.unknownEngines)
            text += (text.empty() ? "" : "\n") + OneLineExcerptOf(UnknownEngineText(engine));
        MessageBox(this, QString::fromStdString(text), QStringLiteral("Pingtide"), MsgIcon::Exclamation,
                   MsgButtons::Ok);
    }
    if (!summary.newsProblems.empty()) {
        MessageBox(this, NewsProblemsText(summary.newsProblems), QStringLiteral("Pingtide"), MsgIcon::Exclamation,
                   MsgButtons::Ok);
    }
    if (!summary.newsStateProblem.empty()) {
        MessageBox(this, QString::fromStdString(summary.newsStateProblem), QStringLiteral("Pingtide"),
                   MsgIcon::Exclamation, MsgButtons::Ok);
    }

    const bool quitting = m_state == State::kQuitWhenDone;
    if (summary.changedOnly && summary.blogsLoaded && summary.blogsWithNews == 0 && !summary.cancelled) {
        // Nothing was pinged: an empty results window would say less than this.
        if (!quitting) {
            MessageBox(this, QString::fromStdString(NewsCountText(0, summary.blogsChecked) + ": nothing was pinged."),
                       QStringLiteral("Pingtide"), MsgIcon::Information, MsgButtons::Ok);
        }
    } else if (summary.resultsReady && !quitting) {
        CResultsDlg results(m_sProgramDir, this);
        if (summary.changedOnly)
            results.SetNewsCount(QString::fromStdString(NewsCountText(summary.blogsWithNews, summary.blogsChecked)));
        results.DoModal();
    }

    if (EndWork()) EndDialog(IDOK);
}

}  // namespace pingtide::gui
