// The main window's Edit Engines command.
#include "app/CMainDlg.h"
#include "engines/CManageSitesDlg.h"

namespace pingtide::gui {

void CMainDlg::OnEditEngines() {
    CManageSitesDlg dlg(this);
    dlg.m_strProgramDir = ProgramDir();
    dlg.DoModal();
}

}  // namespace pingtide::gui
