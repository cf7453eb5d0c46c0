#include "gui/upgrade/CUpgradeDlg.h"

#include <QPointer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "gui/upgrade/CCheckingDlg.h"
#include "gui/platform/Background.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Settings.h"
#include "gui/platform/Shell.h"
#include "core/net/PageDownload.h"
#include "core/upgrade/UpgradePage.h"

PINGTIDE_USE_DIALOG_TEMPLATE(163);

namespace pingtide::gui {
namespace {

// Label 1051 of the Upgrading Software window, set from the download worker.
class CheckingLabel : public IProgressLabel {
public:
    explicit CheckingLabel(CCheckingDlg* dlg) : m_dlg(dlg) {}
    void SetLabelText(const std::string& text) override {
        const QString value = QString::fromStdString(text);
        RunOnUiThread([&] {
            if (m_dlg) m_dlg->SetDlgItemText(CCheckingDlg::IDC_LABEL, value);
        });
    }

private:
    QPointer<CCheckingDlg> m_dlg;
};

}  // namespace

CUpgradeDlg::CUpgradeDlg(std::string programDir, QWidget* parent)
    : CDialog(IDD, parent), m_sProgramDir(std::move(programDir)) {}

CUpgradeDlg::~CUpgradeDlg() {
    if (m_timeChecked != 0) SaveUpgradeDate();
}

void CUpgradeDlg::SetProgramInfo(const std::string& productName, float version, const std::string& pageUrl) {
    m_strProductName = productName;
    m_fVersion = version;
    m_strPageUrl = pageUrl;
}

void CUpgradeDlg::OnOK() {
    if (m_bBusy) return;
    m_strDescription.clear();

    // The page is fetched off the window thread while the Checking window
    // shows and events are handled; a 401 asks the user first. Check and
    // Close do nothing meanwhile.
    m_bBusy = true;
    CCheckingDlg checking(this);
    checking.Create(this);
    const PageRequest request(m_strPageUrl, &m_prompt);
    const PageResult fetched = RunAndWait([&request] { return DownloadPage(request); }, &checking);
    m_bBusy = false;

    const std::vector<std::string> lines = fetched.lines.value_or(std::vector<std::string>{});
    m_bPageSecure = fetched.secure;
    m_bPageHasVersion = false;
    ParseUpgradePage(lines);

    checking.DestroyWindow();

    // A page that could not be fetched says nothing about our version, and
    // the check does not count as made.
    UpgradePage seen;
    seen.m_bHasVersion = m_bPageHasVersion;
    const std::string failure = UpgradeCheckFailure(fetched, seen);
    if (!failure.empty()) {
        MessageBox(this, QString::fromStdString(UpgradeCheckFailureText(failure)),
                   QString::fromStdString(m_strProductName), MsgIcon::Exclamation, MsgButtons::Ok);
        return;
    }

    if (IsNewerVersion(m_fPageVersion, m_fVersion)) {
        const int answer =
            MessageBox(this, QString::fromStdString(UpgradeOfferText(m_strProductName, m_strDescription)),
                       QString::fromLatin1(kUpgradeOfferCaption), MsgIcon::None, MsgButtons::YesNo);
        if (answer == IDYES) {
            InstallUpgrade(m_strDownloadLink);
            return;
        }
        EndDialog(IDCANCEL);
    } else {
        MessageBox(this, QString::fromStdString(UpToDateText(m_fVersion)), QString::fromStdString(m_strProductName),
                   MsgIcon::None, MsgButtons::Ok);
    }

    // One check per dialog; the user leaves with Close.
    if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(false);
    if (QWidget* close = GetDlgItem(IDCANCEL)) close->setFocus();
    m_timeChecked = std::time(nullptr);
}

void CUpgradeDlg::OnCancel() {
    // While the page is checked or the installer downloads, the window must
    // stay: the work needs it (and after an install the program ends anyway).
    if (m_bBusy) return;
    CDialog::OnCancel();
}

void CUpgradeDlg::ParseUpgradePage(const std::vector<std::string>& lines) {
    UpgradePage page{m_fPageVersion, m_strDescription, m_strDownloadLink, m_strSha256};
    pingtide::ParseUpgradePage(lines, page);
    m_bPageHasVersion = m_bPageHasVersion || page.m_bHasVersion;
    m_fPageVersion = page.m_fPageVersion;
    m_strDescription = page.m_strDescription;
    m_strDownloadLink = page.m_strDownloadLink;
    m_strSha256 = page.m_strSha256;
}

void CUpgradeDlg::InstallUpgrade(const std::string& downloadLink) {
    m_bBusy = true;
    if (QWidget* ok = GetDlgItem(IDOK)) ok->setEnabled(false);
    if (QWidget* close = GetDlgItem(IDCANCEL)) close->setEnabled(false);

    CCheckingDlg upgrading(this);
    upgrading.Create(this);
    upgrading.setWindowTitle(QStringLiteral("Upgrading Software"));
    if (QWidget* label = upgrading.GetDlgItem(CCheckingDlg::IDC_LABEL)) label->show();

    // The download and the installer run off the window thread; what they
    // tell the user is shown on it.
    CheckingLabel label(&upgrading);
    const UpgradePage page{m_fPageVersion, m_strDescription, downloadLink, m_strSha256};
    InstallContext ctx;
    ctx.programDir = m_sProgramDir;
    ctx.progressLabel = &label;
    ctx.prompt = &m_prompt;
    ctx.openUrl = [](const std::string& url) { RunOnUiThread([&url] { OpenURL(QString::fromStdString(url)); }); };
    ctx.showMessage = [this](const std::string& text) {
        RunOnUiThread([this, &text] {
            MessageBox(this, QString::fromStdString(text), QString::fromStdString(m_strProductName),
                       MsgIcon::Exclamation, MsgButtons::Ok);
        });
    };
    const bool pageSecure = m_bPageSecure;
    m_lastInstall =
        RunAndWait([&page, pageSecure, &ctx] { return pingtide::InstallUpgrade(page, pageSecure, ctx); }, &upgrading);

    upgrading.DestroyWindow();
    m_bBusy = false;
    EndProgram();
}

void CUpgradeDlg::SaveUpgradeDate() {
    std::tm local{};
    if (!localtime_r(&m_timeChecked, &local)) return;
    WriteSetting(QStringLiteral("UpgradeDate"), QString::fromStdString(UpgradeDateText(local)));
}

void CUpgradeDlg::EndProgram() {
    // At once, with no window closed and no UpgradeDate written.
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace pingtide::gui
