// The main window's Add and Import commands.
#include <QFile>
#include <QFileInfo>

#include "CAddBlogDlg.h"
#include "CMainDlg.h"
#include "ImportWorker.h"
#include "app/BlogList.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"

namespace pingtide::gui {

void CMainDlg::OnAdd() {
    if (IsRunInProgress()) return;
    CAddBlogDlg dlg(this);
    if (dlg.DoModal() == IDOK && !AppendBlog(ProgramDir(), dlg.m_strURL, dlg.m_strTitle)) {
        MessageBox(this, QStringLiteral("Cannot write the blog list in ") + QString::fromStdString(ProgramDir()),
                   QStringLiteral("Pingtide"), MsgIcon::Error);
    }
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
    RunImport(this, ProgramDir(), QFile::encodeName(QFileInfo(path).absoluteFilePath()).toStdString());
    SetRunInProgress(false);
    RefreshBlogList();
}

}  // namespace pingtide::gui
