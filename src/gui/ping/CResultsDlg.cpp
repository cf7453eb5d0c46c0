/*
 * Shows the run's result pages as list rows and loads the selected one into the browser. The
 * list's selection is the only record of the current page: OnNext and OnPrevious read it, work out
 * a target row and select that, which also fires OnPageListItemChanged through the selection
 * signal. That handler shows the page and sets both buttons, so direct selection in the list
 * behaves the same. OnInitDialog fills the list before selecting row 0, and OnOK clears the
 * results before the dialog ends.
 */
#include "gui/ping/CResultsDlg.h"

#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <utility>

#include "gui/controls/CLinkLabel.h"
#include "core/ping/ResultPages.h"
#include "gui/platform/ListColumns.h"

// CDialog's constructor looks template 135 up and stops the program when it is not linked in.
PINGTIDE_USE_DIALOG_TEMPLATE(135);

namespace pingtide::gui {
namespace {

QString FromBytes(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

CResultsDlg::CResultsDlg(std::string programDir, QWidget* parent)
    : CDialog(IDD, parent), m_sProgramDir(std::move(programDir)) {
    // The base constructor has already built the controls; OnSelChange needs that, as it looks the
    // list up at once and connects nothing if it is missing.
    OnCommand(IDC_NEXT, [this] { OnNext(); });
    OnCommand(IDC_PREVIOUS, [this] { OnPrevious(); });
    OnSelChange(IDC_PAGELIST, [this] { OnPageListItemChanged(); });
}

QTreeWidget* CResultsDlg::PageList() const { return Item<QTreeWidget>(IDC_PAGELIST); }
QTextBrowser* CResultsDlg::Browser() const { return Item<QTextBrowser>(IDC_BROWSER); }
CLinkLabel* CResultsDlg::EngineLabel() const { return Item<CLinkLabel>(IDC_ENGINE); }

void CResultsDlg::SetNewsCount(const QString& text) { SetDlgItemText(IDC_NEWSCOUNT, text); }

QString CResultsDlg::NewsCount() const { return GetDlgItemText(IDC_NEWSCOUNT); }

bool CResultsDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    setWindowTitle(QStringLiteral("Blog Submission Complete!"));
    EngineLabel()->SetBold(true);

    QTreeWidget* list = PageList();
    list->setHeaderLabels({QStringLiteral("Web URL"), QStringLiteral("Search Engine"), QStringLiteral("Local File")});
    list->setColumnWidth(kColWebUrl, 336);
    list->setColumnWidth(kColEngine, 180);
    list->setColumnWidth(kColLocalFile, 336);
    StretchLastColumn(list);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setAllColumnsShowFocus(true);

    FillPageList();
    if (list->topLevelItemCount() > 0) {
        // The selection signal from here reaches ShowPage, which fills the engine label; Navigate
        // alone sets only the browser.
        SelectRow(0);
        Navigate(list->topLevelItem(0)->text(kColLocalFile));
    }
    // With no rows no selection signal arrives, so the button is disabled here.
    GetDlgItem(IDC_PREVIOUS)->setEnabled(false);
    return true;
}

void CResultsDlg::FillPageList() {
    QTreeWidget* list = PageList();
    // Hosts come back decoded from the page names, so they read as the
    // engine and the blog wrote them.
    for (const ResultPageInfo& page : ListResultPages(m_sProgramDir)) {
        auto* item = new QTreeWidgetItem;
        item->setText(kColWebUrl, FromBytes(page.blogHost));
        item->setText(kColEngine, FromBytes(page.engineHost));
        item->setText(kColLocalFile, FromBytes(page.path));
        list->addTopLevelItem(item);
    }
}

int CResultsDlg::GetSelectedRow() const {
    QTreeWidget* list = PageList();
    for (int row = 0; row < list->topLevelItemCount(); ++row)
        if (list->topLevelItem(row)->isSelected()) return row;
    return -1;
}

void CResultsDlg::Navigate(const QString& path) {
    // The local page only: the browser runs no script and loads nothing
    // from the network.
    Browser()->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
}

void CResultsDlg::ShowPage(int row) {
    QTreeWidgetItem* item = PageList()->topLevelItem(row);
    if (!item) return;
    Navigate(item->text(kColLocalFile));
    EngineLabel()->setText(item->text(kColEngine));
}

void CResultsDlg::SelectRow(int row) {
    if (QTreeWidgetItem* item = PageList()->topLevelItem(row)) PageList()->setCurrentItem(item);
}

void CResultsDlg::OnPageListItemChanged() {
    const int sel = GetSelectedRow();
    if (sel != -1) ShowPage(sel);
    // With nothing selected (-1) Previous stays enabled and leads to row 0; Next is then disabled
    // only for an empty list, since -1 equals 0 - 1.
    GetDlgItem(IDC_PREVIOUS)->setEnabled(sel != 0);
    GetDlgItem(IDC_NEXT)->setEnabled(sel != PageList()->topLevelItemCount() - 1);
}

void CResultsDlg::OnNext() {
    const int count = PageList()->topLevelItemCount();
    int sel = GetSelectedRow();
    // No selection counts as row 0, so Next goes to row 1.
    if (sel == -1) sel = 0;
    if (sel >= count - 1) return;  // last row (or no rows at all)
    const int target = sel + 1;
    GetDlgItem(IDC_NEXT)->setEnabled(target != count - 1);
    GetDlgItem(IDC_PREVIOUS)->setEnabled(true);
    SelectRow(target);
    ShowPage(target);
}

void CResultsDlg::OnPrevious() {
    const int count = PageList()->topLevelItemCount();
    const int sel = GetSelectedRow();
    int target = 0;
    if (sel == 0) return;
    if (sel != -1) target = sel - 1;
    if (target >= count) return;  // no rows at all
    GetDlgItem(IDC_PREVIOUS)->setEnabled(target != 0);
    // SelectRow's signal has the last word: in a one-row list with nothing selected it disables
    // Next again, because 0 equals 1 - 1.
    GetDlgItem(IDC_NEXT)->setEnabled(true);
    SelectRow(target);
    ShowPage(target);
}

void CResultsDlg::OnOK() {
    ClearResults(m_sProgramDir);
    CDialog::OnOK();
}

}  // namespace pingtide::gui
