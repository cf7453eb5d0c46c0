/*
 * Lets the user enter an engine's kind and URL and closes with OK only after the address has
 * passed a test. Test and OK share one path: UpdateData(true) copies the controls into m_strUrl
 * and m_kind, ValidateUrl checks and may complete the URL, and RunKindTest picks the test for the
 * kind. Both tests go through RunWhileBusy, which sets m_bTesting; the command handlers return at
 * once while it is set. The caller reads the two public members after the dialog has closed.
 */
#include "gui/engines/CAddEngineDlg.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <utility>

#include "gui/controls/CBusyDlg.h"
#include "gui/controls/CHyperLink.h"
#include "gui/platform/Background.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Settings.h"

PINGTIDE_USE_DIALOG_TEMPLATE(5007);

namespace pingtide::gui {
namespace {

// The rows of the drop-down, in this order. Unknown is left out, so it cannot be chosen.
constexpr EngineKind kChoices[] = {EngineKind::XmlRpc, EngineKind::Extended, EngineKind::IndexNow, EngineKind::WebSub};

// The address an engine of this kind takes, as the URL's frame says it.
QString UrlCaption(EngineKind kind) {
    switch (kind) {
        case EngineKind::IndexNow: return QStringLiteral("IndexNow URL");
        case EngineKind::WebSub: return QStringLiteral("WebSub hub URL");
        default: return QStringLiteral("XML-RPC URL");
    }
}

// These kinds take no XML-RPC: their test is that the address answers HTTP.
bool TestedByHttp(EngineKind kind) { return kind == EngineKind::IndexNow || kind == EngineKind::WebSub; }

}  // namespace

QString EngineKindLabel(EngineKind kind) {
    switch (kind) {
        case EngineKind::XmlRpc: return QStringLiteral("XML-RPC ping");
        case EngineKind::Extended: return QStringLiteral("Extended ping");
        case EngineKind::IndexNow: return QStringLiteral("IndexNow");
        case EngineKind::WebSub: return QStringLiteral("WebSub hub");
        case EngineKind::Unknown: break;
    }
    return QStringLiteral("unknown kind, not pinged");
}

CAddEngineDlg::CAddEngineDlg(std::string programDir, QWidget* parent)
    : CDialog(IDD, parent), m_sProgramDir(std::move(programDir)) {
    OnCommand(IDC_TEST, [this] { OnTest(); });
    // The signal is connected after the rows are added, because adding the first row to an empty
    // combo box already changes its index. The frame's title therefore stays as the template has
    // it until another kind is selected.
    if (auto* kinds = Item<QComboBox>(IDC_KIND)) {
        for (EngineKind kind : kChoices) kinds->addItem(EngineKindLabel(kind), static_cast<int>(kind));
        connect(kinds, &QComboBox::currentIndexChanged, this, [this] {
            if (auto* group = Item<QGroupBox>(IDC_URLGROUP)) group->setTitle(UrlCaption(Kind()));
        });
    }
}

// Falls back to XML-RPC when the drop-down is missing or has no row selected.
EngineKind CAddEngineDlg::Kind() const {
    const auto* kinds = Item<QComboBox>(IDC_KIND);
    return kinds && kinds->currentIndex() >= 0 ? static_cast<EngineKind>(kinds->currentData().toInt())
                                               : EngineKind::XmlRpc;
}

void CAddEngineDlg::SetKind(EngineKind kind) {
    if (auto* kinds = Item<QComboBox>(IDC_KIND)) {
        // findData gives -1 for a kind without a row, such as Unknown; the selection then stays as
        // it was.
        const int at = kinds->findData(static_cast<int>(kind));
        if (at >= 0) kinds->setCurrentIndex(at);
    }
}

bool CAddEngineDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetKind(m_kind);
    UpdateData(false);
    if (auto* link = Item<CHyperLink>(IDC_HELPLINK)) link->SetURL(VendorSite() + QLatin1String(kHelpPage));
    return true;
}

// The two directions differ: reading takes URL and kind, writing puts back only the URL. That is
// why OnInitDialog calls SetKind itself.
void CAddEngineDlg::UpdateData(bool saveAndValidate) {
    if (saveAndValidate) {
        m_strUrl = GetDlgItemText(IDC_URL).toStdString();
        m_kind = Kind();
    } else {
        SetDlgItemText(IDC_URL, QString::fromStdString(m_strUrl));
    }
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

// Blocks its caller until work has ended. The dialog is enabled again before the busy window goes,
// so it can take input as soon as that window is gone.
void CAddEngineDlg::RunWhileBusy(const std::function<void()>& work) {
    CBusyDlg busy(this);
    busy.Create(this);
    busy.SetLabel(QString::fromLatin1(kBusyLabel));
    busy.SetCaption(QString::fromLatin1(kBusyCaption));
    m_bTesting = true;
    setEnabled(false);
    RunAndWait(work, &busy);
    setEnabled(true);
    m_bTesting = false;
    busy.DestroyWindow();
}

EngineTestResult CAddEngineDlg::TestPing(const std::string& url) {
    const std::string dir = m_sProgramDir;
    EngineTestResult result;
    // result is a local filled by reference, which holds only because RunWhileBusy does not return
    // before the work is done. dir and url are copies, so the work touches no member of the
    // dialog.
    RunWhileBusy([&result, dir, url] { result = TestEngine(dir, url); });
    return result;
}

HttpEngineTestResult CAddEngineDlg::TestHttp(const std::string& url) {
    HttpEngineTestResult answer;
    RunWhileBusy([&answer, url] { answer = TestHttpEngine(url); });
    return answer;
}

bool CAddEngineDlg::RunKindTest(bool tellSuccess) {
    if (TestedByHttp(m_kind)) {
        const HttpEngineTestResult answer = TestHttp(m_strUrl);
        QString text;
        // Status 0 means that no HTTP answer came. Any other status passes, even 404, since the
        // test asks only whether the address answers.
        if (answer.status == 0) {
            text = QString::fromStdString(HttpEngineUnreachedText(answer));
        } else if (tellSuccess) {
            text = QStringLiteral("%1 answers (HTTP status %2): it can be added as %3.")
                       .arg(QString::fromStdString(answer.host))
                       .arg(answer.status)
                       .arg(m_kind == EngineKind::IndexNow ? QStringLiteral("an IndexNow engine")
                                                           : QStringLiteral("a WebSub hub"));
        }
        // text is empty when the address answered and tellSuccess is false: OK then goes on
        // without a message.
        if (!text.isEmpty()) MessageBox(this, text, QStringLiteral("Pingtide"), MsgIcon::Information);
        return answer.status != 0;
    }
    const EngineTestResult result = TestPing(m_strUrl);
    if (!result.valid) {
        ShowTestFailure(result);
        return false;
    }
    if (tellSuccess)
        MessageBox(this, QString::fromLatin1(kValidEngineMessage), QStringLiteral("Pingtide"), MsgIcon::Information);
    return true;
}

void CAddEngineDlg::ShowTestFailure(const EngineTestResult& result) {
    MessageBox(this, QString::fromStdString(EngineTestFailureText(result)), QStringLiteral("Pingtide"),
               MsgIcon::Information);
}

void CAddEngineDlg::OnTest() {
    if (m_bTesting) return;
    UpdateData(true);
    if (!ValidateUrl()) return;
    // The result is not needed here: RunKindTest has told the user either way.
    RunKindTest(true);
}

void CAddEngineDlg::OnOK() {
    if (m_bTesting) return;
    UpdateData(true);
    if (!ValidateUrl()) return;
    // Tested again on every OK, even right after a successful Test.
    if (!RunKindTest(false)) return;
    UpdateData(true);
    CDialog::OnOK();
}

void CAddEngineDlg::OnCancel() {
    // Escape and the close box wait for the test to end like every other input.
    if (m_bTesting) return;
    CDialog::OnCancel();
}

}  // namespace pingtide::gui
