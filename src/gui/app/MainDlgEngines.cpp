// The main window's Edit Engines command.
#include "gui/app/CMainDlg.h"
#include "gui/engines/CManageSitesDlg.h"

namespace pingtide::gui {

void CMainDlg::OnEditEngines() {
    CManageSitesDlg dlg(this);
    dlg.m_strProgramDir = ProgramDir();
    dlg.DoModal();
}

}  // namespace pingtide::gui
