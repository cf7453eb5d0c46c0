/*
 * Runs a blog import off the window thread while a busy window shows its steps and offers Cancel.
 * RunImport creates the window and waits; ImportWorker calls ImportBlogs with a BusyLabelRelay,
 * which posts each step's text back to the window's thread.
 */
#include "gui/blogs/ImportWorker.h"

#include <QPointer>
#include <QString>

#include "gui/controls/CBusyDlg.h"

namespace pingtide::gui {
namespace {

// Hands the import's steps to the busy window's thread; never blocks the
// worker, so a busy window cannot hold the import up.
class BusyLabelRelay : public IImportProgress {
public:
    explicit BusyLabelRelay(CBusyDlg* dlg) : m_pDlg(dlg) {}
    void OnReading(const std::string& word) override { Post(kReadingLabel + word); }
    void OnLocatingTitle(const std::string& url) override { Post(kLocatingTitleLabel + url); }

private:
    void Post(const std::string& text) {
        if (!m_pDlg) return;
        // The posted call can run after the relay is gone, so it holds the window pointer itself
        // and not this.
        CBusyDlg* dlg = m_pDlg;
        const QString label = QString::fromStdString(text);
        PostToUiThread(dlg, [dlg, label] { dlg->SetLabel(label); });
    }

    CBusyDlg* m_pDlg;
};

}  // namespace

ImportSummary ImportWorker(const ImportJob& job, const CancelToken& cancel, CBusyDlg* labelWindow) {
    BusyLabelRelay relay(labelWindow);
    return ImportBlogs(job.programDir, job.path, &relay, &cancel);
}

ImportSummary RunImport(QWidget* owner, const std::string& programDir, const std::string& path, CancelToken& cancel) {
    CBusyDlg busy(owner);
    busy.Create(owner);
    busy.SetCancelToken(&cancel);

    const ImportJob job{programDir, path};
    CBusyDlg* labels = &busy;
    // The work may capture job by reference because RunAndWait returns only when the work is done.
    const ImportSummary summary = RunAndWait(
        [&job, labels](const CancelToken& token) { return ImportWorker(job, token, labels); }, cancel, &busy);

    busy.DestroyWindow();
    return summary;
}

}  // namespace pingtide::gui
