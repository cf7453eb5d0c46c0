// The user name and password a web site asks for (HTTP status 401).
#pragma once
#include <QString>
#include <string>

#include "core/net/CredentialPrompt.h"
#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CCredentialDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 165;
    static constexpr int IDC_SITE = 1001;
    static constexpr int IDC_USER = 1002;
    static constexpr int IDC_PASSWORD = 1003;

    explicit CCredentialDlg(QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;

    QString m_strSite;  // shown so the user knows who asks
    QString m_strUser;
    QString m_strPassword;
};

// The downloads' way of asking the user: shows CCredentialDlg on the user
// interface thread (the download may run on a worker) and waits for it.
class CCredentialPrompt : public ICredentialPrompt {
public:
    bool AskCredentials(const std::string& url, std::string& user, std::string& password) override;
};

}  // namespace pingtide::gui
