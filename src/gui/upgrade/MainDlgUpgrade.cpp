// The main window's Upgrade command and the news message of its feed link.
#include <QPointer>
#include <optional>
#include <string>

#include "CUpgradeDlg.h"
#include "app/CMainDlg.h"
#include "controls/CHyperLink.h"
#include "platform/Pump.h"
#include "platform/Settings.h"
#include "upgrade/News.h"
#include "upgrade/UpgradePage.h"

namespace pingtide::gui {
namespace {

// One fetch of the vendor's message page. The window is only ever looked at
// on the user interface thread, and only while it still exists.
unsigned NewsThread(const QPointer<CMainDlg>& pMainDlg, const std::string& vendorSite) {
    const std::optional<FeedLink> link = NewsFetch(vendorSite);
    if (!link) return 0;
    const QString text = QString::fromStdString(link->text);
    RunOnUiThread([&] {
        if (!pMainDlg) return;
        // A target the page may not set leaves the link's own in place.
        pMainDlg->UpdateFeedLink(text, link->url ? QString::fromStdString(*link->url) : QString());
    });
    return 0;
}

}  // namespace

void CMainDlg::OnUpgrade() {
    CUpgradeDlg dlg;
    dlg.SetProgramDir(ProgramDir());
    dlg.SetProgramInfo(kProductName, kProgramVersion, GetVendorSite().toStdString() + kUpgradePagePath);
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
    if (!m_bNewsDone) return;
    if (m_newsThread.joinable()) m_newsThread.join();
    m_bNewsDone = false;
    QPointer<CMainDlg> self(this);
    const std::string vendorSite = GetVendorSite().toStdString();
    // The destructor waits for m_bNewsDone, so the flag outlives the thread's use of it.
    std::atomic<bool>* done = &m_bNewsDone;
    m_newsThread = std::thread([self, vendorSite, done] {
        NewsThread(self, vendorSite);
        done->store(true);
    });
}

}  // namespace pingtide::gui
