#include "gui/ping/GuiPingProgress.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "gui/ping/CProgressDlg.h"
#include "gui/platform/Background.h"

namespace pingtide::gui {
namespace {

QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// What the window has yet to show, in the order it has to be shown.
struct Pending {
    std::optional<std::pair<int, int>> ranges;  // set before the steps below
    int totalSteps = 0;
    int currentSteps = 0;
    std::optional<QString> blog, engine, status;
    std::vector<bool> visibility;  // shown (true) or hidden, in order
};

}  // namespace

struct CGuiPingProgress::Shared {
    std::mutex mutex;
    Pending wanted;       // under mutex
    bool posted = false;  // under mutex: a message is on its way

    // Window thread only.
    QPointer<CProgressDlg> dialog;
    QElapsedTimer lastShown;
    bool timerArmed = false;
};

namespace {

using SharedPtr = std::shared_ptr<CGuiPingProgress::Shared>;

void Show(const SharedPtr& s) {
    Pending p;
    {
        std::lock_guard<std::mutex> lock(s->mutex);
        p = std::move(s->wanted);
        s->wanted = Pending{};
        s->posted = false;
    }
    s->lastShown.start();
    CProgressDlg* dlg = s->dialog;
    if (dlg == nullptr) return;
    if (p.ranges) {
        dlg->SetTotalRange(p.ranges->first);
        dlg->SetCurrentRange(p.ranges->second);
    }
    if (p.totalSteps > 0) dlg->StepTotal(p.totalSteps);
    if (p.currentSteps > 0) dlg->StepCurrent(p.currentSteps);
    if (p.blog) dlg->SetBlogText(*p.blog);
    if (p.engine) dlg->SetEngineText(*p.engine);
    if (p.status) dlg->SetStatusText(*p.status);
    for (bool shown : p.visibility) {
        if (shown) {
            dlg->ShowRunning();
        } else {
            dlg->hide();
        }
    }
}

// On the window thread: shows now, or once the last update is old enough.
void ShowSoon(const SharedPtr& s, bool now) {
    const qint64 since = s->lastShown.isValid() ? s->lastShown.elapsed() : CGuiPingProgress::kMinUpdateMs;
    if (now || since >= CGuiPingProgress::kMinUpdateMs) {
        Show(s);
        return;
    }
    if (s->timerArmed) return;  // that timer shows the latest state
    s->timerArmed = true;
    const auto wait = std::chrono::milliseconds(CGuiPingProgress::kMinUpdateMs - since);
    QTimer::singleShot(wait, Qt::PreciseTimer, QCoreApplication::instance(), [s] {
        s->timerArmed = false;
        Show(s);
    });
}

}  // namespace

CGuiPingProgress::CGuiPingProgress(CProgressDlg* progress) : m_shared(std::make_shared<Shared>()) {
    m_shared->dialog = progress;
}

CGuiPingProgress::~CGuiPingProgress() = default;

template <class Fn>
void CGuiPingProgress::Change(Fn fn, bool now) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        fn(m_shared->wanted);
        post = now || !m_shared->posted;
        m_shared->posted = true;
    }
    if (!post) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return;
    PostToUiThread(app, [s = m_shared, now] { ShowSoon(s, now); });
}

void CGuiPingProgress::ShowStatus(const std::string& text) {
    QString status = FromBytes(text);
    Change([&](Pending& p) { p.status = std::move(status); });
}

void CGuiPingProgress::PingStarted(const std::string& blogUrl, const std::string& engineHost) {
    QString blog = FromBytes(blogUrl);
    QString engine = FromBytes(engineHost);
    Change([&](Pending& p) {
        p.blog = std::move(blog);
        p.engine = std::move(engine);
    });
}

void CGuiPingProgress::PingEnded(const PingRecord& record) {
    // The page is on disk; the results window reads it when the run is over.
    (void)record;
}

void CGuiPingProgress::TotalsChanged(const PingRunTotals& totals) {
    if (!m_bShown && !totals.ended) {
        // The run has its plan: new ranges start both bars again at 0, and
        // showing the window does not wait.
        m_bShown = true;
        m_nBlogsDone = m_nPingsDone = 0;
        Change(
            [&](Pending& p) {
                p.ranges = std::make_pair(totals.blogs, totals.pings);
                p.totalSteps = p.currentSteps = 0;
                p.visibility.push_back(true);
            },
            true);
    }
    const int blogSteps = totals.blogsDone - m_nBlogsDone;
    const int pingSteps = totals.pingsDone - m_nPingsDone;
    m_nBlogsDone = totals.blogsDone;
    m_nPingsDone = totals.pingsDone;
    if (totals.ended) {
        // The run's end: the last texts and exact counters are shown with it.
        Change(
            [&](Pending& p) {
                p.totalSteps += blogSteps;
                p.currentSteps += pingSteps;
                p.visibility.push_back(false);
            },
            true);
    } else if (blogSteps > 0 || pingSteps > 0) {
        Change([&](Pending& p) {
            p.totalSteps += blogSteps;
            p.currentSteps += pingSteps;
        });
    }
}

}  // namespace pingtide::gui
