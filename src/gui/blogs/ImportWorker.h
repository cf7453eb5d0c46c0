// The import of blogs from a file on a worker thread, with the busy window
// showing each step.
#pragma once
#include <string>

#include "core/app/BlogImport.h"
#include "gui/platform/Background.h"

class QWidget;

namespace pingtide::gui {

class CBusyDlg;

// What the import works on.
struct ImportJob {
    std::string programDir;  // where the blog list file lives
    std::string path;        // the file to import
};

// The work: imports the file into the blog list, one blog at a time, until
// the end of the file or until cancel is raised. Each step's text goes to
// the label of labelWindow (when given) on the user interface thread,
// without waiting for it. Returns what the import did.
ImportSummary ImportWorker(const ImportJob& job, const CancelToken& cancel, CBusyDlg* labelWindow = nullptr);

// Shows a busy window owned by owner, runs ImportWorker off the window
// thread with cancel as its token (raised by the window's Cancel, or by
// whoever else may stop the import) while events are handled, then destroys
// the window. Returns what the import did.
ImportSummary RunImport(QWidget* owner, const std::string& programDir, const std::string& path, CancelToken& cancel);

}  // namespace pingtide::gui
