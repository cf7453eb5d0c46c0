// Add Blog Search Engine: asks for one engine's XML-RPC URL and accepts it
// only after a test ping shows that an XML-RPC server answers there.
#pragma once
#include <string>

#include "core/net/EngineTest.h"
#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CAddEngineDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 5007;
    static constexpr int IDC_URL = 1001;
    static constexpr int IDC_HELPLINK = 1005;
    static constexpr int IDC_TEST = 3;

    static constexpr const char* kHelpPage = "/pingtide_addingsites.html";
    static constexpr const char* kBusyCaption = "Verifying Ping Site ..";
    static constexpr const char* kBusyLabel = "Testing ping site ..";

    // programDir: where the test ping's reply (test.html) goes.
    explicit CAddEngineDlg(std::string programDir, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTest();

    // Refuses a URL of fewer than 3 characters with a message; puts "http://"
    // in front of one that does not begin with "http" and shows it in the edit.
    bool ValidateUrl();

    // Pings url once with the test blog while the busy window is shown; the
    // reply lands in test.html of the program directory.
    EngineTestResult TestPing(const std::string& url);

    // True while a test ping is under way.
    bool IsTesting() const { return m_bTesting; }

    const std::string& ProgramDir() const { return m_sProgramDir; }

    std::string m_strUrl;  // the engine's URL (edit 1001)

private:
    void UpdateData(bool saveAndValidate);
    void ShowTestFailure(const EngineTestResult& result);

    std::string m_sProgramDir;
    bool m_bTesting = false;
};

}  // namespace pingtide::gui
