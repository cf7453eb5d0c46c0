// Add Blog Search Engine: asks for one engine's kind and URL and accepts it
// only after a test shows that it answers: an XML-RPC or extended engine a
// test ping like an XML-RPC server, an IndexNow or WebSub address HTTP at all.
#pragma once
#include <QString>
#include <functional>
#include <string>

#include "core/app/EngineList.h"
#include "core/net/EngineTest.h"
#include "gui/platform/CDialog.h"

namespace pingtide::gui {

// What the window calls a kind: "XML-RPC ping", "Extended ping", "IndexNow",
// "WebSub hub"; "unknown kind, not pinged" for a first word this version
// does not know.
QString EngineKindLabel(EngineKind kind);

class CAddEngineDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 5007;
    static constexpr int IDC_URL = 1001;
    static constexpr int IDC_HELPLINK = 1005;
    static constexpr int IDC_TEST = 3;
    static constexpr int IDC_KIND = 1006;
    static constexpr int IDC_URLGROUP = 1007;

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

    // An IndexNow or WebSub address: reads it while the busy window is shown.
    HttpEngineTestResult TestHttp(const std::string& url);

    // A test may take until its time-outs: it runs aside while this dialog
    // takes no input, the busy window is shown and the windows keep painting.
    void RunWhileBusy(const std::function<void()>& work);

    // The kind chosen (XML-RPC ping unless another is chosen).
    EngineKind Kind() const;
    void SetKind(EngineKind kind);

    // True while a test ping is under way.
    bool IsTesting() const { return m_bTesting; }

    const std::string& ProgramDir() const { return m_sProgramDir; }

    std::string m_strUrl;                    // the engine's URL (edit 1001)
    EngineKind m_kind = EngineKind::XmlRpc;  // the kind (drop-down 1006), read after IDOK

private:
    void UpdateData(bool saveAndValidate);
    void ShowTestFailure(const EngineTestResult& result);
    // The test the kind asks for: true when the engine passed it; failures
    // are told, and success too when tellSuccess.
    bool RunKindTest(bool tellSuccess);

    std::string m_sProgramDir;
    bool m_bTesting = false;
};

}  // namespace pingtide::gui
