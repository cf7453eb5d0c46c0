#include "gui/engines/CAddEngineDlg.h"

#include <QLineEdit>
#include <utility>

#include "gui/controls/CBusyDlg.h"
#include "gui/controls/CHyperLink.h"
#include "gui/platform/Background.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Settings.h"

PINGTIDE_USE_DIALOG_TEMPLATE(5007);

namespace pingtide::gui {

CAddEngineDlg::CAddEngineDlg(std::string programDir, QWidget* parent)
    : CDialog(IDD, parent), m_sProgramDir(std::move(programDir)) {
    OnCommand(IDC_TEST, [this] { OnTest(); });
}

bool CAddEngineDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(false);
    if (auto* link = Item<CHyperLink>(IDC_HELPLINK)) link->SetURL(VendorSite() + QLatin1String(kHelpPage));
    return true;
}

void CAddEngineDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) m_strUrl = GetDlgItemText(IDC_URL).toStdString();
    else SetDlgItemText(IDC_URL, QString::fromStdString(m_strUrl));
}

bool CAddEngineDlg::ValidateUrl() {
    if (!ValidateEngineUrl(m_strUrl)) {
        MessageBox(this, QString::fromLatin1(kEnterEngineUrlMessage), QStringLiteral("Pingtide"), MsgIcon::Error);
        if (QWidget* edit = GetDlgItem(IDC_URL)) edit->setFocus();
        return false;
    }
    // The rule may have put "http://" in front: the user sees what is tested.
    if (GetDlgItemText(IDC_URL).toStdString() != m_strUrl) UpdateData(false);
    return true;
}

EngineTestResult CAddEngineDlg::TestPing(const std::string& url) {
    const std::string dir = m_sProgramDir;

    CBusyDlg busy(this);
    busy.Create(this);
    busy.SetLabel(QString::fromLatin1(kBusyLabel));
    busy.SetCaption(QString::fromLatin1(kBusyCaption));

    // The exchange may take until its time-outs: it runs aside while this
    // dialog takes no input and its windows keep painting.
    m_bTesting = true;
    setEnabled(false);
    const EngineTestResult result = RunAndWait([dir, url] { return TestEngine(dir, url); }, &busy);
    setEnabled(true);
    m_bTesting = false;

    busy.DestroyWindow();
    return result;
}

void CAddEngineDlg::ShowTestFailure(const EngineTestResult& result) {
    MessageBox(this, QString::fromStdString(EngineTestFailureText(result)), QStringLiteral("Pingtide"),
               MsgIcon::Information);
}

void CAddEngineDlg::OnTest() {
    if (m_bTesting) return;
    UpdateData(true);
    if (!ValidateUrl()) return;
    const EngineTestResult result = TestPing(m_strUrl);
    if (result.valid)
        MessageBox(this, QString::fromLatin1(kValidEngineMessage), QStringLiteral("Pingtide"), MsgIcon::Information);
    else ShowTestFailure(result);
}

void CAddEngineDlg::OnOK() {
    if (m_bTesting) return;
    UpdateData(true);
    if (!ValidateUrl()) return;
    // Tested again on every OK, even right after a successful Test.
    const EngineTestResult result = TestPing(m_strUrl);
    if (!result.valid) {
        ShowTestFailure(result);
        return;
    }
    UpdateData(true);
    CDialog::OnOK();
}

void CAddEngineDlg::OnCancel() {
    // Escape and the close box wait for the test to end like every other input.
    if (m_bTesting) return;
    CDialog::OnCancel();
}

}  // namespace pingtide::gui
