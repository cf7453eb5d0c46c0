/*
 * Shows how far a ping run has come and passes the user's wish to stop on to it. The run sets the
 * ranges, steps the bars and sets the texts from outside; nothing here starts or ends it. Cancel
 * only raises the token given to SetCancelToken, which this class does not own.
 */
#include "gui/ping/CProgressDlg.h"

#include <QProgressBar>

#include "gui/platform/MainResources.h"
#include "gui/platform/CAnimateCtrl.h"

PINGTIDE_USE_DIALOG_TEMPLATE(129);

namespace pingtide::gui {

CProgressDlg::CProgressDlg() : CDialog(IDD, nullptr) {
    InitMainResources();
    OnCommand(IDC_CANCEL, [this] { OnCancel(); });
}

QProgressBar* CProgressDlg::TotalBar() const { return Item<QProgressBar>(IDC_TOTAL); }
QProgressBar* CProgressDlg::CurrentBar() const { return Item<QProgressBar>(IDC_CURRENT); }
CAnimateCtrl* CProgressDlg::WindowClip() const { return Item<CAnimateCtrl>(IDC_CLIP_WINDOW); }
CAnimateCtrl* CProgressDlg::RunClip() const { return Item<CAnimateCtrl>(IDC_CLIP_RUN); }

bool CProgressDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    // Shows a status text that was set before the window was initialised.
    SetDlgItemText(IDC_STATUS, m_sStatus);
    SetTotalRange(kPlaceholderRange);
    SetCurrentRange(kPlaceholderRange);
    // A missing clip leaves the control empty; the run does not care.
    if (CAnimateCtrl* clip = WindowClip(); clip && clip->Open(kClipResource)) clip->Play();
    return true;
}

void CProgressDlg::OnCancel() {
    // Without a token only the button changes. Nothing in this class enables it again.
    if (m_pCancel) *m_pCancel = true;
    if (QWidget* button = GetDlgItem(IDC_CANCEL)) button->setEnabled(false);
}

void CProgressDlg::SetTotalRange(int n) {
    TotalBar()->setRange(0, n);
    // Each new range starts empty, and Step counts on from 0.
    TotalBar()->setValue(0);
}

void CProgressDlg::SetCurrentRange(int n) {
    CurrentBar()->setRange(0, n);
    CurrentBar()->setValue(0);
}

void CProgressDlg::Step(QProgressBar* bar, int steps) {
    const int low = bar->minimum(), high = bar->maximum();
    int value = bar->value();
    for (int i = 0; i < steps; ++i) {
        int next = value + 1;
        // With a range of 0 to 6, a step from 6 gives 7 % 6 = 1, not 0. When both ends are equal
        // the value stays at low, which avoids a modulo by zero.
        if (next > high) next = high > low ? low + (next - low) % (high - low) : low;
        value = next;
    }
    bar->setValue(value);
}

void CProgressDlg::StepTotal(int steps) { Step(TotalBar(), steps); }
void CProgressDlg::StepCurrent(int steps) { Step(CurrentBar(), steps); }

void CProgressDlg::SetBlogText(const QString& text) { SetDlgItemText(IDC_BLOG, text); }
void CProgressDlg::SetEngineText(const QString& text) { SetDlgItemText(IDC_ENGINE, text); }

void CProgressDlg::SetStatusText(const QString& text) {
    m_sStatus = text;
    SetDlgItemText(IDC_STATUS, text);
}

void CProgressDlg::ShowRunning() {
    if (CAnimateCtrl* clip = RunClip(); clip && clip->Open(kClipResource)) clip->Play();
    showNormal();
}

}  // namespace pingtide::gui
