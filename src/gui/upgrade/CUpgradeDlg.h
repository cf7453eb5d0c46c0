// Check for Upgrade (template 163): reads the vendor's upgrade page, offers a
// newer version and installs it.
#pragma once
#include <QString>
#include <ctime>
#include <string>
#include <vector>

#include "gui/upgrade/CCredentialDlg.h"
#include "gui/platform/CDialog.h"
#include "core/upgrade/Installer.h"

namespace pingtide::gui {

class CUpgradeDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 163;

    // programDir: where the installer is downloaded and the uninstaller
    // looked for.
    explicit CUpgradeDlg(std::string programDir, QWidget* parent = nullptr);
    // Writes UpgradeDate when a check was made.
    ~CUpgradeDlg() override;

    void SetProgramInfo(const std::string& productName, float version, const std::string& pageUrl);

    // Runs the check (button 1).
    void OnOK() override;
    void OnCancel() override;

    // Takes version, description, download link and installer hash from the page.
    void ParseUpgradePage(const std::vector<std::string>& lines);
    // Downloads and runs the installer (only when its hash matches a page that
    // came over https), or lets the browser offer the download; then ends
    // the program.
    void InstallUpgrade(const std::string& downloadLink);
    // "M D YYYY" of m_timeChecked as UpgradeDate.
    void SaveUpgradeDate();

    float m_fVersion = 0;
    std::string m_strPageUrl;
    std::string m_strProductName;
    std::string m_strDownloadLink;
    std::string m_strDescription;
    std::string m_strSha256;
    float m_fPageVersion = 0;
    bool m_bPageSecure = false;      // the page came over https all the way
    bool m_bPageHasVersion = false;  // the page carried the version marker
    std::time_t m_timeChecked = 0;   // 0: no check made

protected:
    // Ends the program at once, as the installer expects; tests replace it.
    virtual void EndProgram();
    // What InstallUpgrade did, for tests.
    InstallOutcome m_lastInstall = InstallOutcome::NothingDone;

private:
    std::string m_sProgramDir;
    CCredentialPrompt m_prompt;
    bool m_bBusy = false;  // the page check or the installer is on its way
};

}  // namespace pingtide::gui
