// The main window's Add and Import commands.
#include <QFile>
#include <QFileInfo>

#include "CAddBlogDlg.h"
#include "CMainDlg.h"
#include "ImportWorker.h"
#include "app/BlogList.h"
#include "platform/FileDialog.h"

namespace pingtide::gui {

void CMainDlg::OnAdd() {
    if (IsRunInProgress()) return;
    CAddBlogDlg dlg(this);
    if (dlg.DoModal() == IDOK) AppendBlog(ProgramDir(), dlg.m_strURL, dlg.m_strTitle);
    RefreshBlogList();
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
    SetRunInProgress(true);
    m_bImporting = true;
    m_bQuitAfterImport = false;
    RunImport(this, ProgramDir(), QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    m_bImporting = false;
    SetRunInProgress(false);
    RefreshBlogList();
    if (m_bQuitAfterImport) EndDialog(IDOK);
}

}  // namespace pingtide::gui
