/*
 * Runs a blog import off the window thread while its window stays responsive. RunImport shows the
 * window, starts ImportWorker on a thread and pumps events until g_bImportDone turns true.
 * Progress travels the other way: ImportBlogs calls the relay, which queues each label for the
 * window's thread, and the pumping there delivers it. The result lands in RunImport's own summary,
 * read only after the join.
 */
#include "gui/app/ImportWorker.h"

#include <QMetaObject>
#include <chrono>
#include <memory>
#include <thread>

#include "gui/app/CImportingDlg.h"
#include "gui/platform/Pump.h"

namespace pingtide::gui {

std::atomic<bool> g_bImportDone{true};

namespace {

// Hands the import's steps to the Importing window's thread; never blocks the
// worker, so a busy window cannot hold the import up.
class ImportingLabelRelay : public IImportProgress {
public:
    explicit ImportingLabelRelay(CImportingDlg* dlg) : m_pDlg(dlg) {}
    void OnReading(const std::string& word) override { Post(kReadingLabel + word); }
    void OnLocatingTitle(const std::string& url) override { Post(kLocatingTitleLabel + url); }

private:
    void Post(const std::string& text) {
        if (!m_pDlg) return;
        CImportingDlg* dlg = m_pDlg;
        const QString label = QString::fromStdString(text);
        // With dlg as context, Qt drops a label still queued when the window is destroyed; both
        // captures are copies, so nothing refers to the worker's stack.
        QMetaObject::invokeMethod(dlg, [dlg, label] { dlg->SetLabel(label); }, Qt::QueuedConnection);
    }

    CImportingDlg* m_pDlg;
};

}  // namespace

int ImportWorker(ImportParams* params, ImportSummary* summary) {
    {
        std::unique_ptr<ImportParams> owned(params);
        ImportingLabelRelay relay(owned->pImportingDlg);
        const std::atomic<bool>* cancel = owned->pImportingDlg ? owned->pImportingDlg->CancelFlag() : nullptr;
        ImportSummary result = ImportBlogs(owned->strProgramDir, owned->strPath, &relay, cancel);
        if (summary) *summary = std::move(result);
    }
    // Set after the inner block, so the summary is filled and the parameters are freed before the
    // waiting loop can end.
    g_bImportDone = true;
    return 0;
}

ImportSummary RunImport(QWidget* owner, const std::string& programDir, const std::string& path) {
    CImportingDlg importing(owner);
    importing.Create(owner);
    importing.show();

    auto* params = new ImportParams{programDir, &importing, path};
    ImportSummary summary;
    // Lowered before the thread starts: done afterwards, it could overwrite a quick worker's true
    // and the loop would never end.
    g_bImportDone = false;
    std::thread worker([params, &summary] { ImportWorker(params, &summary); });
    while (!g_bImportDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        PumpMessages();
    }
    worker.join();

    importing.DestroyWindow();
    return summary;
}

}  // namespace pingtide::gui
