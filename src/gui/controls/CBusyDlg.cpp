#include "gui/controls/CBusyDlg.h"

PINGTIDE_USE_DIALOG_TEMPLATE(134);

namespace pingtide::gui {

CBusyDlg::CBusyDlg(QWidget* parent) : CDialog(IDD, parent) {}

void CBusyDlg::SetLabel(const QString& text) { SetDlgItemText(IDC_LABEL, text); }

QString CBusyDlg::Label() const { return GetDlgItemText(IDC_LABEL); }

void CBusyDlg::SetCaption(const QString& caption) { setWindowTitle(caption); }

void CBusyDlg::OnCancel() {
    if (m_pCancel) *m_pCancel = true;
}

void CBusyDlg::showEvent(QShowEvent* event) {
    CDialog::showEvent(event);
    // The template asks for the window to come to the front when it appears.
    if (GetTemplate().style & res::DS_SETFOREGROUND) {
        raise();
        activateWindow();
    }
}

}  // namespace pingtide::gui
