/*
 * Carries a login from the user to a download: AskCredentials fills the dialog's members,
 * OnInitDialog puts them into the controls, and OnOK reads the edits back for the caller.
 */
#include "gui/upgrade/CCredentialDlg.h"

#include <QLineEdit>
#include <QUrl>

#include "gui/platform/Background.h"

PINGTIDE_USE_DIALOG_TEMPLATE(165);

namespace pingtide::gui {

CCredentialDlg::CCredentialDlg(QWidget* parent) : CDialog(IDD, parent) {
    if (auto* edit = Item<QLineEdit>(IDC_PASSWORD)) edit->setEchoMode(QLineEdit::Password);
}

bool CCredentialDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_SITE, m_strSite);
    SetDlgItemText(IDC_USER, m_strUser);
    SetDlgItemText(IDC_PASSWORD, m_strPassword);
    return true;
}

void CCredentialDlg::OnOK() {
    m_strUser = GetDlgItemText(IDC_USER);
    m_strPassword = GetDlgItemText(IDC_PASSWORD);
    CDialog::OnOK();
}

bool CCredentialPrompt::AskCredentials(const std::string& url, std::string& user, std::string& password) {
    bool given = false;
    // The lambda works on this call's locals by reference, so RunOnUiThread must not return before
    // it has finished.
    RunOnUiThread([&] {
        CCredentialDlg dlg;
        // Only the site: the URL itself may carry a password or a query.
        const QUrl parsed(QString::fromStdString(url));
        dlg.m_strSite =
            parsed.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                .toString();
        // The user name is offered for editing, but the caller's password is not passed on, so
        // that field starts empty.
        dlg.m_strUser = QString::fromStdString(user);
        // Without OK, the caller's user and password stay untouched and the result is false.
        if (dlg.DoModal() != IDOK) return;
        user = dlg.m_strUser.toStdString();
        password = dlg.m_strPassword.toStdString();
        given = true;
    });
    return given;
}

}  // namespace pingtide::gui
