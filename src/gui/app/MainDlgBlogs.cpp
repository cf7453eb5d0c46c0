// The main window's Add, Edit and Import commands.
#include <QFile>
#include <QFileInfo>
#include <QTreeWidget>

#include <algorithm>

#include "gui/blogs/CAddBlogDlg.h"
#include "gui/app/CMainDlg.h"
#include "gui/blogs/ImportWorker.h"
#include "core/app/BlogData.h"
#include "core/app/BlogList.h"
#include "core/app/BlogRules.h"
#include "core/app/Charset.h"
#include "core/app/ListLock.h"
#include "gui/platform/FileDialog.h"
#include "gui/platform/MessageBox.h"

namespace pingtide::gui {
namespace {

void ShowMessage(QWidget* parent, const std::string& text, MsgIcon icon) {
    MessageBox(parent, QString::fromStdString(text), QStringLiteral("Pingtide"), icon);
}

// blogs.json was unreadable and moved aside: the user hears of it once.
void ShowNotice(QWidget* parent, const std::string& notice) {
    if (!notice.empty()) ShowMessage(parent, notice, MsgIcon::Exclamation);
}

}  // namespace

void CMainDlg::OnAdd() {
    if (IsRunInProgress()) return;
    CAddBlogDlg dlg(this);
    if (dlg.DoModal() != IDOK) {
        RefreshBlogList();
        return;
    }
    // Added to the list as it stands now: another program may have changed it
    // while the dialog was open.
    AddBlogResult added;
    bool stored = true;
    std::string why, notice;
    {
        // The blog and its feed and key go in under one hold of the list.
        ListLock lock(ProgramDir(), kBlogListFile);
        added = AddBlogIfNew(ProgramDir(), dlg.m_strURL, dlg.m_strTitle);
        // A blog added again starts from its own data, not from an older entry.
        if (added.outcome == AddBlogOutcome::kAdded)
            stored = SetBlogData(ProgramDir(), dlg.m_strURL, {dlg.m_strFeed, dlg.m_strIndexNowKey, {}}, &why, &notice);
    }
    ShowNotice(this, notice);
    if (added.outcome == AddBlogOutcome::kNotWritten)
        ShowMessage(this, BlogListNotWrittenMessage(ProgramDir(), added.why), MsgIcon::Error);
    if (!stored) ShowMessage(this, BlogDataNotWrittenMessage(ProgramDir(), why), MsgIcon::Error);
    RefreshBlogList();
    if (added.outcome == AddBlogOutcome::kAlreadyInList) {
        SelectRow(static_cast<int>(added.existing));
        MessageBox(this, QString::fromStdString(AlreadyInListMessage(dlg.m_strURL)), QStringLiteral("Pingtide"),
                   MsgIcon::Information);
    }
}

void CMainDlg::OnEditBlog() {
    if (IsRunInProgress()) return;
    QTreeWidget* list = BlogList();
    const QList<QTreeWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty()) {
        ShowMessage(this, "Please select a blog to edit.", MsgIcon::Error);
        return;
    }
    const int row = list->indexOfTopLevelItem(selected.first());
    const std::string url = RowUrl(row);
    const std::string title = ListLineText(RowTitle(row));

    CAddBlogDlg dlg(this);
    dlg.SetUrlFixed(true);
    dlg.m_strURL = url;
    dlg.m_strTitle = title;
    BlogData before;
    {
        BlogDataLoad data = LoadBlogData(ProgramDir());
        ShowNotice(this, data.notice);
        if (const auto it = data.blogs.find(url); it != data.blogs.end()) before = it->second;
    }
    dlg.m_strFeed = before.feed;
    dlg.m_strIndexNowKey = before.indexNowKey;
    if (dlg.DoModal() != IDOK) {
        RefreshBlogList();
        return;
    }

    // Changed in the list as it stands now, as 'blogs set' does.
    bool listed = false, titled = true, stored = true;
    std::string why, notice;
    {
        ListLock lock(ProgramDir(), kBlogListFile);
        const std::vector<BlogEntry> blogs = LoadBlogs(ProgramDir());
        listed = std::any_of(blogs.begin(), blogs.end(), [&](const BlogEntry& blog) { return blog.url == url; });
        if (listed) {
            // An unchanged title keeps its bytes, even those of an older line that is not UTF-8.
            if (dlg.m_strTitle != title) titled = SetBlogTitles(ProgramDir(), url, dlg.m_strTitle, &why) >= 0;
            if (titled) {
                stored = UpdateBlogData(
                    ProgramDir(),
                    [&](BlogDataMap& data) {
                        BlogData& blog = data[url];
                        blog.feed = dlg.m_strFeed;
                        // A key's location means nothing without the key.
                        if (dlg.m_strIndexNowKey.empty()) blog.keyLocation.clear();
                        blog.indexNowKey = dlg.m_strIndexNowKey;
                    },
                    &why, &notice);
            }
        }
    }
    ShowNotice(this, notice);
    if (!listed) {
        ShowMessage(this,
                    "The blog " + ListLineText(url) +
                        " is no longer in the list: it was removed while it was being edited. Nothing was changed.",
                    MsgIcon::Error);
    } else if (!titled) {
        ShowMessage(this, BlogListNotWrittenMessage(ProgramDir(), why), MsgIcon::Error);
    } else if (!stored) {
        ShowMessage(this, BlogDataNotWrittenMessage(ProgramDir(), why), MsgIcon::Error);
    }
    RefreshBlogList();
    if (listed) {
        for (int at = 0; at < list->topLevelItemCount(); ++at) {
            if (RowUrl(at) != url) continue;
            SelectRow(at);
            break;
        }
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
