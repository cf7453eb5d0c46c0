// The main window's Add and Import commands.
#include <QFile>
#include <QFileInfo>

#include "gui/blogs/CAddBlogDlg.h"
#include "gui/app/CMainDlg.h"
#include "gui/blogs/ImportWorker.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "gui/platform/FileDialog.h"
#include "gui/platform/MessageBox.h"

namespace pingtide::gui {

void CMainDlg::OnAdd() {
    if (IsRunInProgress()) return;
    CAddBlogDlg dlg(this);
    if (dlg.DoModal() != IDOK) {
        RefreshBlogList();
        return;
    }
    // Added to the list as it stands now: another program may have changed it
    // while the dialog was open.
    const AddBlogResult added = AddBlogIfNew(ProgramDir(), dlg.m_strURL, dlg.m_strTitle);
    if (added.outcome == AddBlogOutcome::kNotWritten) {
        MessageBox(this, QString::fromStdString(BlogListNotWrittenMessage(ProgramDir(), added.why)),
                   QStringLiteral("Pingtide"), MsgIcon::Error);
    }
    RefreshBlogList();
    if (added.outcome == AddBlogOutcome::kAlreadyInList) {
        SelectRow(static_cast<int>(added.existing));
        MessageBox(this, QString::fromStdString(AlreadyInListMessage(dlg.m_strURL)), QStringLiteral("Pingtide"),
                   MsgIcon::Information);
    }
}

void CMainDlg::OnImport() {
    if (IsRunInProgress()) return;
    OpenFileRequest request;
    request.owner = this;
    request.initialName = QStringLiteral("MyBlogs");
    request.defaultExtension = QStringLiteral("txt");
    // "All Files" must show files without an extension too, so its pattern is "*".
    request.filters = {QStringLiteral("TXT Files (*.txt)"), QStringLiteral("HTML Files (*.html)"),
                       QStringLiteral("All Files (*)"), QStringLiteral("OPML Files (*.opml)")};
    const QString path = GetOpenFileName(request);
    if (path.isEmpty()) return;

    // The lists stay as they are until the import has ended.
    if (!BeginWork()) return;
    const ImportSummary summary =
        RunImport(this, ProgramDir(), QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString(), m_cancel);
    const bool quit = EndWork();
    RefreshBlogList();
    if (quit) {
        EndDialog(IDOK);
        return;
    }
    // Told once the Importing window has closed.
    QString text = QString::fromStdString(ImportSummaryLine(summary.added.size(), summary.alreadyInList.size()));
    if (!summary.error.empty()) text += QStringLiteral("\n\n") + QString::fromStdString(summary.error);
    MessageBox(this, text, QStringLiteral("Pingtide"), summary.error.empty() ? MsgIcon::Information : MsgIcon::Error);
}

}  // namespace pingtide::gui
