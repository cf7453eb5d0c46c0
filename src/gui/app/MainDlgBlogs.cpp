// The main window's Add and Import commands.
#include "CMainDlg.h"

namespace pingtide::gui {

void CMainDlg::OnAdd() { RefreshBlogList(); }

void CMainDlg::OnImport() { RefreshBlogList(); }

}  // namespace pingtide::gui
