#include "gui/blogs/CAddBlogDlg.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <limits>

#include "core/app/ListText.h"
#include "core/app/NewBlog.h"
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
    for (int id : {IDC_URL, IDC_TITLE})
        if (auto* edit = Item<QLineEdit>(id)) edit->setMaxLength(std::numeric_limits<int>::max());
    OnCommand(IDC_AUTOFILL, [this] { OnAutoFill(); });
}

bool CAddBlogDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    UpdateData(false);
    return true;
}

void CAddBlogDlg::UpdateData(bool bSaveAndValidate) {
    if (bSaveAndValidate) {
        m_strURL = GetDlgItemText(IDC_URL).toStdString();
        m_strTitle = OneLineText(GetDlgItemText(IDC_TITLE).toStdString());
    } else {
        SetDlgItemText(IDC_URL, QString::fromStdString(m_strURL));
        SetDlgItemText(IDC_TITLE, QString::fromStdString(m_strTitle));
    }
}

void CAddBlogDlg::FocusControl(int id) {
    if (QWidget* control = GetDlgItem(id)) control->setFocus(Qt::OtherFocusReason);
}

TitleLookup CAddBlogDlg::LookUpTitleBusy(const std::string& url) {
    m_bDownloading = true;
    QPointer<QWidget> focus = focusWidget();
    setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);

    const TitleLookup result = RunAndWait([url] { return LookUpPageTitle(url); });

    QApplication::restoreOverrideCursor();
    setEnabled(true);
    if (focus) focus->setFocus(Qt::OtherFocusReason);
    m_bDownloading = false;
    return result;
}

void CAddBlogDlg::TakeUrl() {
    UpdateData(true);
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
    switch (found.outcome) {
        case TitleLookup::kFound:
            m_strTitle = found.title;
            UpdateData(false);
            break;
        case TitleLookup::kBadUrl:
        case TitleLookup::kDownloadFailed: ShowError(this, DownloadErrorMessage(m_strURL)); break;
        case TitleLookup::kNoTitle: break;
    }
}

void CAddBlogDlg::OnOK() {
    if (m_bDownloading) return;
    TakeUrl();
    if (m_strTitle.empty()) {
        OnAutoFill();
        TakeUrl();
    }
    const NewBlogProblem problem = CheckNewBlog(m_strURL, m_strTitle);
    if (problem != NewBlogProblem::kNone) {
        ShowError(this, NewBlogMessage(problem));
        FocusControl(problem == NewBlogProblem::kNoTitle ? IDC_TITLE : IDC_URL);
        return;
    }
    TakeUrl();
    EndDialog(IDOK);
}

void CAddBlogDlg::OnCancel() {
    if (m_bDownloading) return;
    CDialog::OnCancel();
}

}  // namespace pingtide::gui
