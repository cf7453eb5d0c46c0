// The main window's Upgrade command and the news message of its feed link.
#include "app/CMainDlg.h"

namespace pingtide::gui {

void CMainDlg::OnUpgrade() {}

void CMainDlg::UpdateFeedLink(const QString& text, const QString& url) {
    (void)text;
    (void)url;
}

void CMainDlg::StartNewsThread() {}

}  // namespace pingtide::gui
