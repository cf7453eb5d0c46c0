#include "gui/app/CImportingDlg.h"

PINGTIDE_USE_DIALOG_TEMPLATE(134);

namespace pingtide::gui {

CImportingDlg::CImportingDlg(QWidget* parent) : CDialog(kTemplateId, parent) {}

void CImportingDlg::SetLabel(const QString& text) { SetDlgItemText(IDC_LABEL, text); }

QString CImportingDlg::Label() const { return GetDlgItemText(IDC_LABEL); }

void CImportingDlg::SetCaption(const QString& caption) { setWindowTitle(caption); }

void CImportingDlg::OnCancel() { m_bCancelled = true; }

void CImportingDlg::showEvent(QShowEvent* event) {
    CDialog::showEvent(event);
    // The template asks for the window to come to the front when it appears.
    if (GetTemplate().style & res::DS_SETFOREGROUND) {
        raise();
        activateWindow();
    }
}

}  // namespace pingtide::gui
