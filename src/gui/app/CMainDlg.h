// The main window (template 5005): the blog list and every command of the
// program. Its files are all in this folder: CMainDlg.cpp, OnAdd/OnEditBlog/OnImport in
// MainDlgBlogs.cpp, OnUpgrade and the news in MainDlgUpgrade.cpp, RunPings in
// MainDlgRun.cpp.
#pragma once
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/CResizableDlg.h"
#include "gui/platform/Background.h"

class QFileSystemWatcher;
class QMenu;
class QTimer;
class QTreeWidget;

namespace pingtide::gui {

class CHyperLink;
class CSplashDlg;

class CMainDlg : public CResizableDlg {
    Q_OBJECT
public:
    static constexpr int IDD = 5005;
    // Control ids of template 5005.
    static constexpr int IDC_GROUP = 1001;
    static constexpr int IDC_INTRO = 1002;
    static constexpr int IDC_FEEDLINK = 1003;
    static constexpr int IDC_HELP = 5004;
    static constexpr int IDC_EDITENGINES = 5005;
    static constexpr int IDC_IMPORT = 5006;
    static constexpr int IDC_PINGALL = 5007;
    static constexpr int IDC_BLOGLIST = 5009;
    static constexpr int IDC_ADD = 5010;
    static constexpr int IDC_REMOVE = 5011;
    static constexpr int IDC_UPGRADE = 1019;
    static constexpr int IDC_NEWSONLY = 5012;  // "Only blogs with news"
    static constexpr int IDC_QUIT = IDCANCEL;

    // The About entry of the window's menu (string 101, command 16).
    static constexpr int IDM_ABOUTBOX = 0x0010;
    static constexpr const char* kAboutEntry = "&About Pingtide...";
    // The Edit entry the menu gains over a blog's row.
    static constexpr int IDM_EDITBLOG = 0x0020;
    static constexpr const char* kEditBlogEntry = "&Edit...";

    // The setting ([General] of Pingtide.conf) that keeps the "Only blogs
    // with news" box ticked ("1") or not ("0") from one start to the next.
    static constexpr const char* kOnlyBlogsWithNewsKey = "OnlyBlogsWithNews";

    // From this many blogs on, Add is disabled for the rest of the session.
    static constexpr int kMaxBlogs = 500;

    explicit CMainDlg(QWidget* parent = nullptr);
    ~CMainDlg() override;

    bool OnInitDialog() override;
    void OnCancel() override;

    // Commands.
    void OnPingAll();
    void OnAdd();  // MainDlgBlogs.cpp
    // The selected blog in the Add Blog dialog with its address fixed: its
    // title, feed and IndexNow key change in the lists as they stand.
    void OnEditBlog();  // MainDlgBlogs.cpp
    void OnRemove();
    void OnHelp();
    void OnEditEngines();
    void OnImport();   // MainDlgBlogs.cpp
    void OnUpgrade();  // MainDlgUpgrade.cpp
    void OnListDoubleClick();
    // The "Only blogs with news" box was ticked or cleared.
    void OnNewsOnlyToggled();
    // Window menu commands; IDM_ABOUTBOX runs the About dialog.
    void OnSysCommand(int id);

    // One ping run (MainDlgRun.cpp): returns when the run and its
    // results window are over.
    void RunPings(bool bSelectedOnly);

    // Empties the list view and fills it again from the blog list file.
    void RefreshBlogList();

    // The list file as the rows were last read from it (stat of the file).
    struct ListStamp {
        bool exists = false;
        unsigned long long dev = 0, ino = 0;
        long long size = 0, mtimeNs = 0, ctimeNs = 0;
        bool operator==(const ListStamp&) const = default;
    };

    // The news message (MainDlgUpgrade.cpp). UpdateFeedLink may be
    // called from any thread; a null url leaves the link's target as it is.
    void StartNewsThread();
    void UpdateFeedLink(const QString& text, const QString& url);

    // One run (or import, or list edit) at a time: disables or enables again
    // the commands that start a run or change the lists. Add stays disabled
    // once the blog limit was reached.
    void SetRunInProgress(bool inProgress);
    bool IsRunInProgress() const { return m_state != State::kIdle; }

    const std::string& ProgramDir() const { return m_sProgramDir; }

    // Ping All and the double-click ping only the blogs with news.
    bool OnlyBlogsWithNews() const { return m_bOnlyBlogsWithNews; }

    QTreeWidget* BlogList() const;
    CHyperLink* FeedLink() const;
    CSplashDlg* Splash() const { return m_pSplash; }
    // The URLs of the selected rows, in row order.
    std::vector<std::string> SelectedUrls() const;

    // Writes our own copy of what the result pages refer to (their picture)
    // into the program directory when it is missing there (PrepareProgramDir
    // copies an installed one first).
    static void InstallProgramFiles(const std::string& programDir);

    // The window's menu (its context menu): the About entry, whose action
    // carries IDM_ABOUTBOX as its data; over a blog's row (blogRow), first
    // the Edit entry (IDM_EDITBLOG), disabled while a run is in progress.
    // The caller owns the menu.
    QMenu* CreateWindowMenu(bool blogRow = false);

    // The window-geometry key holding the window's last place and size (in the
    // section of its size, beside "CX" and "CY").
    static constexpr const char* kPlacementKey = "Placement";

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The first show puts the window where and as large as it was last time.
    void showEvent(QShowEvent* event) override;
    // Remembers the window's place and size for the next start.
    void OnDestroy() override;

    // True while no news fetch runs: the feed link shows what the page said.
    bool NewsDone() const { return !m_news || m_news->done; }
    // Tells the news fetch to give up; it is not waited for.
    void StopNewsThread();
    // The news fetch, which may outlive the window.
    std::shared_ptr<BackgroundTask> m_news;

private:
    void SelectRow(int row);
    // A row's cells as the list file holds them.
    std::string RowUrl(int row) const;
    std::string RowTitle(int row) const;
    // The rows follow the blog list file when another program changes it.
    void WatchBlogList();
    void OnBlogListFileChanged();
    void RestorePlacement();
    // A run or an import begins: the commands are disabled and the cancel
    // token lowered. False when other work is still in progress.
    bool BeginWork();
    // It has ended: the commands are enabled again. True when Quit came
    // during it; the caller then closes the window.
    bool EndWork();

    // What the window is doing: nothing; a run, an import or a list edit; or
    // such work that Quit came during (the window closes once it is over).
    enum class State { kIdle, kBusy, kQuitWhenDone };

    bool m_bPlaced = false;  // shown once: the placement was read
    QFileSystemWatcher* m_pListWatcher = nullptr;
    QTimer* m_pListCheck = nullptr;  // one look at the file per burst of changes
    ListStamp m_listStamp;
    std::string m_sProgramDir;
    CSplashDlg* m_pSplash = nullptr;
    State m_state = State::kIdle;
    bool m_bBlogLimitReached = false;
    // What the box says; kept for the session even when the setting could
    // not be written.
    bool m_bOnlyBlogsWithNews = false;
    // The cancel token of the run or import in progress: raised by Cancel in
    // its progress or busy window, or by Quit.
    CancelToken m_cancel{false};
};

}  // namespace pingtide::gui
