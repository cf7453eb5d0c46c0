// The main window's Upgrade command and the news message of its feed link.
#include <optional>
#include <string>

#include "gui/upgrade/CUpgradeDlg.h"
#include "gui/app/CMainDlg.h"
#include "gui/controls/CHyperLink.h"
#include "gui/platform/Background.h"
#include "gui/platform/Settings.h"
#include "core/upgrade/News.h"
#include "core/upgrade/UpgradePage.h"

namespace pingtide::gui {

void CMainDlg::OnUpgrade() {
    CUpgradeDlg dlg(ProgramDir());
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
    // One fetch of the vendor's message page. Nobody waits for it: a window
    // that is gone by the time the page is in is simply not updated.
    m_news = RunThenCallback(
        this,
        [vendorSite = VendorSite().toStdString()](const CancelToken& cancel) { return NewsFetch(vendorSite, &cancel); },
        [this](const std::optional<pingtide::FeedLink>& link) {
            if (!link) return;
            // A target the page may not set leaves the link's own in place.
            UpdateFeedLink(QString::fromStdString(link->text),
                           link->url ? QString::fromStdString(*link->url) : QString());
        });
}

void CMainDlg::StopNewsThread() {
    if (!m_news) return;
    // Never waited for: a vendor site that hangs must not hold up Quit. The
    // fetch gives up on its own and touches no window once it is told to stop.
    m_news->cancel = true;
}

}  // namespace pingtide::gui
