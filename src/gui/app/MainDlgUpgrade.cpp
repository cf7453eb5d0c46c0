// The main window's Upgrade command and the news message of its feed link.
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "gui/upgrade/CUpgradeDlg.h"
#include "gui/app/CMainDlg.h"
#include "gui/controls/CHyperLink.h"
#include "gui/platform/Background.h"
#include "gui/platform/Settings.h"
#include "core/upgrade/News.h"
#include "core/upgrade/UpgradePage.h"

namespace pingtide::gui {
namespace {

// One fetch of the vendor's message page. Nobody waits for it: a window that
// is gone by the time the page is in is simply not updated. The window is
// only ever looked at on the user interface thread, and only while it exists.
void NewsThread(const QPointer<CMainDlg>& pMainDlg, const std::string& vendorSite,
                const std::shared_ptr<CMainDlg::NewsState>& state) {
    const std::optional<FeedLink> link = NewsFetch(vendorSite, &state->cancel);
    auto* app = QCoreApplication::instance();
    if (link && app && !state->cancel) {
        const QString text = QString::fromStdString(link->text);
        // A target the page may not set leaves the link's own in place.
        const QString url = link->url ? QString::fromStdString(*link->url) : QString();
        // Done once the link has its new text, so whoever waits for the
        // thread finds the link as the page left it.
        QMetaObject::invokeMethod(
            app,
            [pMainDlg, text, url, state] {
                if (pMainDlg) pMainDlg->UpdateFeedLink(text, url);
                state->done = true;
            },
            Qt::QueuedConnection);
        state->Finish();
        return;
    }
    state->done = true;
    state->Finish();
}

}  // namespace

void CMainDlg::NewsState::Finish() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_bFinished = true;
    }
    m_ended.notify_all();
}

bool CMainDlg::NewsState::WaitFinished(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(m_lock);
    return m_ended.wait_for(hold, limit, [this] { return m_bFinished; });
}

void CMainDlg::OnUpgrade() {
    CUpgradeDlg dlg;
    dlg.SetProgramDir(ProgramDir());
    dlg.SetProgramInfo(kProductName, kProgramVersion, VendorSite().toStdString() + kUpgradePagePath);
    dlg.DoModal();
}

void CMainDlg::UpdateFeedLink(const QString& text, const QString& url) {
    // Text and target change in one step on the user interface thread, so a
    // click never finds the new text with the old target.
    RunOnUiThread([&] {
        if (CHyperLink* link = FeedLink()) {
            link->SetLinkText(text);
            if (!url.isNull()) link->SetURL(url);
        }
    });
}

void CMainDlg::StartNewsThread() {
    // Once per start; a second call while the first fetch runs does nothing.
    if (m_news && !m_news->done) return;
    m_news = std::make_shared<NewsState>();
    QPointer<CMainDlg> self(this);
    const std::string vendorSite = VendorSite().toStdString();
    std::thread([self, vendorSite, state = m_news] { NewsThread(self, vendorSite, state); }).detach();
}

void CMainDlg::StopNewsThread() {
    if (!m_news) return;
    // Never waited for: a vendor site that hangs must not hold up Quit. The
    // thread gives up on its own, shares nothing with the window but its
    // state, and touches no window once it is told to stop.
    m_news->cancel = true;
}

}  // namespace pingtide::gui
