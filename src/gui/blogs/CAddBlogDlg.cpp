/*
 * Moves one blog's fields between the controls and the string members, and checks them before the
 * dialog may close with IDOK. UpdateData copies either way; TakeUrl and TakeFeedAndKey read the
 * controls through it, then show the address and feed again as they will be kept. OnOK takes the
 * fields, calls OnAutoFill when the title is empty, checks address and title, then feed and key,
 * and ends the dialog only when no check fails. While LookUpTitleBusy waits for a page,
 * m_bDownloading makes OnAutoFill, OnOK and OnCancel return at once.
 */
#include "gui/blogs/CAddBlogDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <limits>

#include "core/app/BlogData.h"
#include "core/app/Charset.h"
#include "core/app/FeedLink.h"
#include "core/app/IndexNowKey.h"
#include "core/app/ListText.h"
#include "core/app/NewBlog.h"
#include "core/app/Text.h"
#include "gui/platform/Background.h"
#include "gui/platform/MessageBox.h"

PINGTIDE_USE_DIALOG_TEMPLATE(5006);

namespace pingtide::gui {
namespace {

void ShowError(QWidget* parent, const std::string& text) {
    MessageBox(parent, QString::fromStdString(text), QStringLiteral("Pingtide"), MsgIcon::Error, MsgButtons::Ok);
}

}  // namespace

CAddBlogDlg::CAddBlogDlg(QWidget* parent) : CDialog(IDD, parent) {
    // Addresses and titles may be as long as the user likes.
    for (int id : {IDC_URL, IDC_TITLE, IDC_FEED})
        if (auto* edit = Item<QLineEdit>(id)) edit->setMaxLength(std::numeric_limits<int>::max());
    OnCommand(IDC_AUTOFILL, [this] { OnAutoFill(); });
}

void CAddBlogDlg::SetUrlFixed(bool fixed) {
    m_bUrlFixed = fixed;
    if (auto* edit = Item<QLineEdit>(IDC_URL)) edit->setReadOnly(fixed);
}

bool CAddBlogDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(false);
    return true;
}

void CAddBlogDlg::UpdateData(bool bSaveAndValidate) {
    if (bSaveAndValidate) {
        // A fixed address keeps the list's bytes, which the field may show otherwise.
        if (!m_bUrlFixed) m_strURL = GetDlgItemText(IDC_URL).toStdString();
        m_strTitle = OneLineText(GetDlgItemText(IDC_TITLE).toStdString());
        m_strFeed = TrimSpace(GetDlgItemText(IDC_FEED).toStdString());
        m_strIndexNowKey = TrimSpace(GetDlgItemText(IDC_INDEXNOW_KEY).toStdString());
    } else {
        SetDlgItemText(IDC_URL, QString::fromStdString(m_bUrlFixed ? ListLineText(m_strURL) : m_strURL));
        SetDlgItemText(IDC_TITLE, QString::fromStdString(m_strTitle));
        SetDlgItemText(IDC_FEED, QString::fromStdString(m_strFeed));
        SetDlgItemText(IDC_INDEXNOW_KEY, QString::fromStdString(m_strIndexNowKey));
    }
}

void CAddBlogDlg::FocusControl(int id) {
    if (QWidget* control = GetDlgItem(id)) control->setFocus(Qt::OtherFocusReason);
}

TitleLookup CAddBlogDlg::LookUpTitleBusy(const std::string& url) {
    m_bDownloading = true;
    // Disabling the dialog takes the focus away, so the control that had it is noted first;
    // QPointer turns null if that control is deleted during the wait.
    QPointer<QWidget> focus = focusWidget();
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    // The worker gets its own copy of url, which OnAutoFill passes as a reference to m_strURL.
    const TitleLookup result = RunAndWait([url] { return LookUpPageTitle(url); });

    QApplication::restoreOverrideCursor();
    setEnabled(true);
    // This has to follow setEnabled(true): a disabled widget does not accept the focus.
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    m_bDownloading = false;
    return result;
}

void CAddBlogDlg::TakeUrl() {
    UpdateData(true);
    // The title, feed and key are read by now; only the address of a listed blog is left as it is.
    if (m_bUrlFixed) return;
    // An address typed without a scheme gets "http://", and the field shows it.
    const std::string url = NormalizeBlogUrl(m_strURL);
    if (url != m_strURL) {
        m_strURL = url;
        SetDlgItemText(IDC_URL, QString::fromStdString(m_strURL));
    }
}

void CAddBlogDlg::OnAutoFill() {
    if (m_bDownloading) return;
    TakeUrl();
    if (const NewBlogProblem problem = CheckBlogUrl(m_strURL); problem != NewBlogProblem::kNone) {
        ShowError(this, NewBlogMessage(problem));
        FocusControl(IDC_URL);
        return;
    }
    const TitleLookup found = LookUpTitleBusy(m_strURL);
    // Only kFound replaces the title, so after a failed download or a page without one the typed
    // title stays.
    switch (found.outcome) {
        case TitleLookup::kFound: m_strTitle = found.title; break;
        case TitleLookup::kBadUrl:
        case TitleLookup::kDownloadFailed: ShowError(this, DownloadErrorMessage(m_strURL)); break;
        case TitleLookup::kNoTitle: break;
    }
    // A page that names no feed leaves the one the user typed.
    if (!found.feed.empty()) m_strFeed = found.feed;
    UpdateData(false);
}

// The feed is checked before the key and the first failure returns, so the user gets one message
// at a time. An empty field passes.
bool CAddBlogDlg::TakeFeedAndKey() {
    UpdateData(true);
    if (!m_strFeed.empty()) {
        const std::string feed = UsableFeedUrl(m_strFeed);
        if (feed.empty()) {
            ShowError(this, BadFeedUrlText(m_strFeed));
            FocusControl(IDC_FEED);
            return false;
        }
        // Shown as it is stored: "http://" in front of an address without a scheme.
        m_strFeed = feed;
        SetDlgItemText(IDC_FEED, QString::fromStdString(m_strFeed));
    }
    if (!m_strIndexNowKey.empty()) {
        if (const std::string problem = IndexNowKeyProblem(m_strIndexNowKey); !problem.empty()) {
            ShowError(this, RefusedKeyText(problem));
            FocusControl(IDC_INDEXNOW_KEY);
            return false;
        }
    }
    return true;
}

void CAddBlogDlg::OnOK() {
    if (m_bDownloading) return;
    TakeUrl();
    if (m_strTitle.empty()) {
        OnAutoFill();
        // OnAutoFill puts a found title into the field as it came; reading it back runs it through
        // OneLineText before the check.
        TakeUrl();
    }
    // A listed blog's address is not checked again: it stays as the list has it.
    const NewBlogProblem problem = m_bUrlFixed ? (m_strTitle.empty() ? NewBlogProblem::kNoTitle : NewBlogProblem::kNone)
                                               : CheckNewBlog(m_strURL, m_strTitle);
    if (problem != NewBlogProblem::kNone) {
        ShowError(this, NewBlogMessage(problem));
        FocusControl(problem == NewBlogProblem::kNoTitle ? IDC_TITLE : IDC_URL);
        return;
    }
    TakeUrl();
    if (!TakeFeedAndKey()) return;
    EndDialog(IDOK);
}

void CAddBlogDlg::OnCancel() {
    // Events are handled during the wait, so Cancel can arrive while LookUpTitleBusy is still
    // running and needs the dialog afterwards.
    if (m_bDownloading) return;
    CDialog::OnCancel();
}

}  // namespace pingtide::gui
