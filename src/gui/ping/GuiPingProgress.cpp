#include "gui/ping/GuiPingProgress.h"

#include <QCoreApplication>

#include "gui/ping/CProgressDlg.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Background.h"

namespace pingtide::gui {
namespace {

QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

CGuiPingProgress::CGuiPingProgress(CProgressDlg* progress, QWidget* owner) : m_progress(progress), m_owner(owner) {}

template <class Fn>
void CGuiPingProgress::OnWindow(Fn fn) {
    RunOnUiThread([this, &fn] {
        if (m_progress) fn(*m_progress);
    });
}

void CGuiPingProgress::ShowStatus(const std::string& text) {
    const QString status = FromBytes(text);
    OnWindow([&](CProgressDlg& dlg) { dlg.SetStatusText(status); });
}

void CGuiPingProgress::SetBlog(const std::string& blogUrl) {
    const QString blog = FromBytes(blogUrl);
    OnWindow([&](CProgressDlg& dlg) { dlg.SetBlogText(blog); });
}

void CGuiPingProgress::SetEngine(const std::string& engineHost) {
    const QString engine = FromBytes(engineHost);
    OnWindow([&](CProgressDlg& dlg) { dlg.SetEngineText(engine); });
}

void CGuiPingProgress::SetRanges(int totalMax, int currentMax) {
    OnWindow([&](CProgressDlg& dlg) {
        dlg.SetTotalRange(totalMax);
        dlg.SetCurrentRange(currentMax);
    });
}

void CGuiPingProgress::StepTotal() {
    OnWindow([](CProgressDlg& dlg) { dlg.StepTotal(); });
}

void CGuiPingProgress::StepCurrent() {
    OnWindow([](CProgressDlg& dlg) { dlg.StepCurrent(); });
}

void CGuiPingProgress::ShowProgress() {
    OnWindow([](CProgressDlg& dlg) { dlg.ShowRunning(); });
}

void CGuiPingProgress::HideProgress() {
    OnWindow([](CProgressDlg& dlg) { dlg.hide(); });
}

void CGuiPingProgress::EmptyBlogList() {
    RunOnUiThread([this] {
        MessageBox(m_owner, QString::fromLatin1(kEmptyBlogListMessage), QCoreApplication::applicationName(),
                   MsgIcon::Error);
    });
}

void CGuiPingProgress::PingFinished(const PingRecord& record) {
    // The page is on disk; the results window reads it when the run is over.
    (void)record;
}

}  // namespace pingtide::gui
