// The import of blogs from a file on a worker thread, with the Importing
// window showing each step.
#pragma once
#include <atomic>
#include <string>

#include "core/app/BlogImport.h"

class QWidget;

namespace pingtide::gui {

class CImportingDlg;

// Handed to ImportWorker, which owns and frees it.
struct ImportParams {
    std::string strProgramDir;                // where the blog list file lives
    CImportingDlg* pImportingDlg = nullptr;  // its label and its cancel flag
    std::string strPath;                      // the file to import
};

// False while an import worker runs; the worker sets it as its last action.
extern std::atomic<bool> g_bImportDone;

// The thread procedure: imports the file into the blog list, one blog at a
// time, until the end of the file or a cancel in the Importing window. The
// window's label is set on the user interface thread. Returns 0.
int ImportWorker(ImportParams* params, ImportSummary* summary = nullptr);

// Shows an Importing window owned by owner, runs ImportWorker on its own
// thread and handles window events until it is done, then destroys the
// window. Returns what the import did.
ImportSummary RunImport(QWidget* owner, const std::string& programDir, const std::string& path);

}  // namespace pingtide::gui
