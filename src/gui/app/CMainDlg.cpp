#include "gui/app/CMainDlg.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QHeaderView>
#include <QMenu>
#include <QShowEvent>
#include <QTreeWidget>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <memory>

#include "gui/platform/MainResources.h"
#include "core/app/BlogList.h"
#include "core/app/Charset.h"
#include "core/app/ProgramDir.h"
#include "core/app/StartUp.h"
#include "gui/controls/CAboutDlg.h"
#include "gui/controls/CHyperLink.h"
#include "gui/controls/CSplashDlg.h"
#include "gui/engines/CManageSitesDlg.h"
#include "core/ping/PingRun.h"
#include "gui/platform/ListColumns.h"
#include "gui/platform/MessageBox.h"
#include "gui/platform/Background.h"
#include "gui/platform/Resources.h"
#include "gui/platform/Settings.h"
#include "gui/platform/Shell.h"

PINGTIDE_USE_DIALOG_TEMPLATE(5005);

namespace pingtide::gui {
namespace {

// Each cell keeps the bytes of the file as they were, so a rewrite of the
// list never passes them through a text conversion.
constexpr int kBytesRole = Qt::UserRole;

// An older line that is not UTF-8 shows as Windows-1252; its bytes stay as they are.
QString ShowBytes(const std::string& bytes) { return QString::fromStdString(ListLineText(bytes)); }

std::string CellBytes(const QTreeWidgetItem* item, int column) {
    const QByteArray bytes = item->data(column, kBytesRole).toByteArray();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

CMainDlg::CMainDlg(QWidget* parent) : CResizableDlg(IDD, parent) {
    InitMainResources();
    // The desktop treats a dialog as a transient box: no minimise or
    // maximise, no task bar entry. This is the program's main window.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(LoadResourceIcon(128));
    OnCommand(IDC_PINGALL, [this] { OnPingAll(); });
    OnCommand(IDC_ADD, [this] { OnAdd(); });
    OnCommand(IDC_REMOVE, [this] { OnRemove(); });
    OnCommand(IDC_HELP, [this] { OnHelp(); });
    OnCommand(IDC_EDITENGINES, [this] { OnEditEngines(); });
    OnCommand(IDC_IMPORT, [this] { OnImport(); });
    OnCommand(IDC_UPGRADE, [this] { OnUpgrade(); });
    OnDoubleClick(IDC_BLOGLIST, [this] { OnListDoubleClick(); });
    OnCommand(IDC_NEWSONLY, [this] { OnNewsOnlyToggled(); });
    // The keys a desktop program has; the buttons stay what they are.
    AddShortcut(QKeySequence(Qt::Key_Delete), IDC_REMOVE, BlogList());
    AddShortcut(QKeySequence(Qt::Key_F1), IDC_HELP);
    AddShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), IDC_QUIT);
}

CMainDlg::~CMainDlg() { StopNewsThread(); }

QTreeWidget* CMainDlg::BlogList() const { return Item<QTreeWidget>(IDC_BLOGLIST); }

CHyperLink* CMainDlg::FeedLink() const { return Item<CHyperLink>(IDC_FEEDLINK); }

bool CMainDlg::OnInitDialog() {
    CResizableDlg::OnInitDialog();

    AddResizeRule(IDC_GROUP, RESIZE_SIZE_X | RESIZE_SIZE_Y);
    AddResizeRule(IDC_INTRO, RESIZE_SIZE_X);
    AddResizeRule(IDC_BLOGLIST, RESIZE_SIZE_X | RESIZE_SIZE_Y);
    AddResizeRule(IDC_ADD, RESIZE_MOVE_Y);
    AddResizeRule(IDC_REMOVE, RESIZE_MOVE_Y);
    AddResizeRule(IDC_PINGALL, RESIZE_MOVE_Y);
    AddResizeRule(IDC_IMPORT, RESIZE_MOVE_Y);
    AddResizeRule(IDC_EDITENGINES, RESIZE_MOVE_Y);
    AddResizeRule(IDC_UPGRADE, RESIZE_MOVE_Y);
    AddResizeRule(IDC_QUIT, RESIZE_MOVE_X | RESIZE_MOVE_Y);
    AddResizeRule(IDC_HELP, RESIZE_MOVE_X | RESIZE_MOVE_Y);
    AddResizeRule(IDC_FEEDLINK, RESIZE_MOVE_X | RESIZE_MOVE_Y);
    AddResizeRule(IDC_NEWSONLY, RESIZE_MOVE_Y);

    // The About entry lives in the window's context menu (contextMenuEvent):
    // the desktop gives the window no menu of the program's own.

    setWindowIcon(LoadResourceIcon(128));

    m_pSplash = CSplashDlg::ShowSplash(this, CSplashDlg::kShowMilliseconds);

    m_sProgramDir = PrepareProgramDir();
    InstallProgramFiles(m_sProgramDir);

    FeedLink()->SetURL(VendorSite() + QStringLiteral("/feedcourier.html"));

    if (QWidget* upgrade = GetDlgItem(IDC_UPGRADE)) {
        upgrade->setEnabled(true);
        upgrade->show();
    }
    setWindowTitle(QStringLiteral("Pingtide"));
    StartNewsThread();

    QTreeWidget* list = BlogList();
    list->setHeaderLabels({QStringLiteral("Blog URL"), QStringLiteral("Blog Title")});
    list->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    list->headerItem()->setTextAlignment(1, Qt::AlignLeft | Qt::AlignVCenter);
    list->setColumnWidth(0, 200);
    list->setColumnWidth(1, 400);
    StretchLastColumn(list);

    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);

    // Set without a click, so reading the setting never writes it back.
    m_bOnlyBlogsWithNews = ReadSetting(QString::fromLatin1(kOnlyBlogsWithNewsKey)) == QStringLiteral("1");
    Item<QCheckBox>(IDC_NEWSONLY)->setChecked(m_bOnlyBlogsWithNews);

    RefreshBlogList();
    WatchBlogList();
    return true;
}

void CMainDlg::OnNewsOnlyToggled() {
    m_bOnlyBlogsWithNews = Item<QCheckBox>(IDC_NEWSONLY)->isChecked();
    // When this cannot be written the box is as it was at the next start;
    // this session keeps the tick.
    WriteSetting(QString::fromLatin1(kOnlyBlogsWithNewsKey),
                 m_bOnlyBlogsWithNews ? QStringLiteral("1") : QStringLiteral("0"));
}

void CMainDlg::showEvent(QShowEvent* event) {
    // The base centres the window and records its created size first.
    CResizableDlg::showEvent(event);
    if (m_bPlaced) return;
    m_bPlaced = true;
    RestorePlacement();
}

void CMainDlg::RestorePlacement() {
    const QString section = GetSizeSection();
    const QByteArray placement =
        QByteArray::fromBase64(ReadGeometryString(section, QString::fromLatin1(kPlacementKey)).toLatin1());
    if (!placement.isEmpty() && restoreGeometry(placement)) return;
    // Only a size from an older start: CX and CY are the outer size.
    const int cx = ReadGeometryInt(section, QStringLiteral("CX"), 0);
    const int cy = ReadGeometryInt(section, QStringLiteral("CY"), 0);
    if (cx <= 0 || cy <= 0) return;
    const QSize frame = frameGeometry().size() - size();
    resize(std::max(cx - frame.width(), minimumWidth()), std::max(cy - frame.height(), minimumHeight()));
}

void CMainDlg::OnDestroy() {
    if (m_bPlaced) {
        WriteGeometryString(GetSizeSection(), QString::fromLatin1(kPlacementKey),
                            QString::fromLatin1(saveGeometry().toBase64()));
    }
    CResizableDlg::OnDestroy();
}

void CMainDlg::InstallProgramFiles(const std::string& programDir) {
    // The result pages' picture when no installed one was copied: ours.
    InstallResourceFile(programDir, kGlobeGraphicFile, false);
}

namespace {

// What tells a changed list file from the one the rows were read from.
CMainDlg::ListStamp StampListFile(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true,
            static_cast<unsigned long long>(st.st_dev),
            static_cast<unsigned long long>(st.st_ino),
            static_cast<long long>(st.st_size),
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            static_cast<long long>(st.st_ctim.tv_sec) * 1000000000LL + st.st_ctim.tv_nsec};
}

}  // namespace

void CMainDlg::WatchBlogList() {
    // The folder too: a list saved by another program replaces the file, and
    // the watch on the old file ends with it.
    const QString dir = QString::fromStdString(m_sProgramDir.empty() ? std::string(".") : m_sProgramDir);
    m_pListWatcher = new QFileSystemWatcher(this);
    m_pListWatcher->addPath(dir);
    m_pListWatcher->addPath(QString::fromStdString(JoinPath(m_sProgramDir, kBlogListFile)));
    m_pListCheck = new QTimer(this);
    m_pListCheck->setSingleShot(true);
    m_pListCheck->setInterval(0);
    connect(m_pListCheck, &QTimer::timeout, this, [this] { OnBlogListFileChanged(); });
    connect(m_pListWatcher, &QFileSystemWatcher::fileChanged, m_pListCheck, qOverload<>(&QTimer::start));
    connect(m_pListWatcher, &QFileSystemWatcher::directoryChanged, m_pListCheck, qOverload<>(&QTimer::start));
}

void CMainDlg::OnBlogListFileChanged() {
    const std::string path = JoinPath(m_sProgramDir, kBlogListFile);
    const QString qpath = QString::fromStdString(path);
    if (m_pListWatcher && !m_pListWatcher->files().contains(qpath)) m_pListWatcher->addPath(qpath);
    if (StampListFile(path) == m_listStamp) return;  // a change of another file of the folder
    // The selected blog stays selected when it is still there.
    QTreeWidget* list = BlogList();
    QTreeWidgetItem* current = list->currentItem();
    const bool hadSelection = current && current->isSelected();
    const QByteArray selectedUrl = hadSelection ? current->data(0, kBytesRole).toByteArray() : QByteArray();
    const int selectedRow = hadSelection ? list->indexOfTopLevelItem(current) : -1;
    RefreshBlogList();
    if (!hadSelection) return;
    int best = -1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->data(0, kBytesRole).toByteArray() != selectedUrl) continue;
        if (best < 0 || std::abs(row - selectedRow) < std::abs(best - selectedRow)) best = row;
    }
    if (best >= 0) SelectRow(best);
}

void CMainDlg::RefreshBlogList() {
    QTreeWidget* list = BlogList();
    list->clear();
    // Taken before the file is read: a change while it is read is seen next time.
    m_listStamp = StampListFile(JoinPath(m_sProgramDir, kBlogListFile));

    // The window shows the list file, so there is one from its first start on.
    EnsureBlogList(m_sProgramDir);
    const std::vector<BlogEntry> blogs = LoadBlogs(m_sProgramDir);
    if (blogs.empty()) return;

    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(blogs.size()));
    for (const BlogEntry& blog : blogs) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, ShowBytes(blog.url));
        item->setData(0, kBytesRole, QByteArray(blog.url.data(), static_cast<qsizetype>(blog.url.size())));
        item->setText(1, ShowBytes(blog.title));
        item->setData(1, kBytesRole, QByteArray(blog.title.data(), static_cast<qsizetype>(blog.title.size())));
        rows.append(item);
    }
    list->addTopLevelItems(rows);

    if (blogs.size() >= static_cast<std::size_t>(kMaxBlogs)) {
        m_bBlogLimitReached = true;
        if (QWidget* add = GetDlgItem(IDC_ADD)) add->setEnabled(false);
    }
}

std::vector<std::string> CMainDlg::SelectedUrls() const {
    std::vector<std::string> urls;
    QTreeWidget* list = BlogList();
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        if (item->isSelected()) urls.push_back(CellBytes(item, 0));
    }
    return urls;
}

std::string CMainDlg::RowUrl(int row) const { return CellBytes(BlogList()->topLevelItem(row), 0); }

std::string CMainDlg::RowTitle(int row) const { return CellBytes(BlogList()->topLevelItem(row), 1); }

void CMainDlg::SelectRow(int row) {
    QTreeWidget* list = BlogList();
    if (QTreeWidgetItem* item = list->topLevelItem(row)) list->setCurrentItem(item);
}

void CMainDlg::OnRemove() {
    if (IsRunInProgress()) return;
    QTreeWidget* list = BlogList();
    int removed = -1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (list->topLevelItem(row)->isSelected()) {
            removed = row;
            break;  // one selected row at most
        }
    }
    if (removed < 0) {
        MessageBox(this, QStringLiteral("Please select a blog URL to remove."), QStringLiteral("Pingtide"),
                   MsgIcon::Error);
        return;
    }

    // Taken out of the list as it stands now, never rewritten from these rows:
    // another program may have changed the file since they were read.
    const QTreeWidgetItem* item = list->topLevelItem(removed);
    std::string why;
    if (RemoveBlogEntry(m_sProgramDir, {CellBytes(item, 0), CellBytes(item, 1)}, &why) < 0) {
        MessageBox(this, QString::fromStdString(BlogListNotWrittenMessage(m_sProgramDir, why)),
                   QStringLiteral("Pingtide"), MsgIcon::Error);
        RefreshBlogList();
        return;
    }
    RefreshBlogList();
    if (removed < list->topLevelItemCount()) SelectRow(removed);
    else SelectRow(removed - 1);
}

void CMainDlg::OnHelp() {
    // Our own page, as installed; a missing page brings no message of our own.
    OpenURL(HelpPagePath());
}

void CMainDlg::OnEditEngines() {
    CManageSitesDlg dlg(ProgramDir(), this);
    dlg.DoModal();
}

void CMainDlg::OnCancel() {
    if (m_state != State::kIdle) {
        // Quit during a run or an import cancels it, as its own Cancel does:
        // the pings in flight finish, no further one starts, and the window
        // closes once the work is over (EndWork).
        m_state = State::kQuitWhenDone;
        m_cancel = true;
        return;
    }
    EndDialog(IDOK);
}

void CMainDlg::OnSysCommand(int id) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal();
    }
}

QMenu* CMainDlg::CreateWindowMenu(bool blogRow) {
    auto* menu = new QMenu(this);
    if (blogRow) {
        QAction* edit = menu->addAction(QString::fromLatin1(kEditBlogEntry));
        edit->setData(IDM_EDITBLOG);
        edit->setEnabled(!IsRunInProgress());
    }
    menu->addSeparator();
    QAction* about = menu->addAction(QString::fromLatin1(kAboutEntry));
    about->setData(IDM_ABOUTBOX);
    return menu;
}

void CMainDlg::contextMenuEvent(QContextMenuEvent* event) {
    // Over a blog's row the menu is that blog's: the row becomes the selected one.
    QTreeWidget* list = BlogList();
    const QPoint at = list->viewport()->mapFromGlobal(event->globalPos());
    QTreeWidgetItem* row = list->viewport()->rect().contains(at) ? list->itemAt(at) : nullptr;
    if (row) list->setCurrentItem(row);
    std::unique_ptr<QMenu> menu(CreateWindowMenu(row != nullptr));
    QAction* chosen = menu->exec(event->globalPos());
    if (!chosen || !chosen->data().isValid()) return;
    if (chosen->data().toInt() == IDM_EDITBLOG) OnEditBlog();
    else OnSysCommand(chosen->data().toInt());
}

void CMainDlg::OnPingAll() { RunPings(false); }

void CMainDlg::OnListDoubleClick() {
    if (IsRunInProgress()) return;
    if (!BlogList()->selectedItems().isEmpty()) RunPings(true);
}

bool CMainDlg::BeginWork() {
    if (IsRunInProgress()) return false;
    m_cancel = false;
    SetRunInProgress(true);
    return true;
}

bool CMainDlg::EndWork() {
    const bool quit = m_state == State::kQuitWhenDone;
    SetRunInProgress(false);
    return quit;
}

void CMainDlg::SetRunInProgress(bool inProgress) {
    if (!inProgress) m_state = State::kIdle;
    else if (m_state == State::kIdle) m_state = State::kBusy;
    for (int id : {IDC_PINGALL, IDC_REMOVE, IDC_EDITENGINES, IDC_IMPORT})
        if (QWidget* button = GetDlgItem(id)) button->setEnabled(!inProgress);
    if (QWidget* add = GetDlgItem(IDC_ADD)) add->setEnabled(!inProgress && !m_bBlogLimitReached);
}

}  // namespace pingtide::gui
