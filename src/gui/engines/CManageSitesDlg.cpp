#include "gui/engines/CManageSitesDlg.h"

#include <QListWidget>
#include <algorithm>
#include <utility>

#include "gui/engines/CAddEngineDlg.h"
#include "core/app/BlogList.h"
#include "core/app/Charset.h"
#include "core/app/ListLock.h"
#include "core/net/EngineTest.h"
#include "gui/platform/MessageBox.h"

PINGTIDE_USE_DIALOG_TEMPLATE(133);

namespace pingtide::gui {

CManageSitesDlg::CManageSitesDlg(std::string programDir, QWidget* parent)
    : CDialog(IDD, parent), m_sProgramDir(std::move(programDir)) {
    OnCommand(IDC_ADD, [this] { OnAdd(); });
    OnCommand(IDC_REMOVE, [this] { OnRemove(); });
    OnCommand(IDC_CLOSE, [this] { OnClose(); });
}

QListWidget* CManageSitesDlg::EngineList() const { return Item<QListWidget>(IDC_ENGINES); }

namespace {

// Each row keeps the bytes of its line, so that Close writes back what it
// read; an older line that is not UTF-8 shows as Windows-1252. The row's
// text is the line's URL part; its kind is drawn beside it.
constexpr int kBytesRole = Qt::UserRole;
constexpr int kKindRole = Qt::UserRole + 1;
constexpr int kKindWordRole = Qt::UserRole + 2;

void AddRow(QListWidget* list, const std::string& bytes) {
    const EngineLine engine = ParseEngineLine(bytes);
    auto* item = new QListWidgetItem(QString::fromStdString(ListLineText(engine.url)));
    item->setData(kBytesRole, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    item->setData(kKindRole, static_cast<int>(engine.kind));
    item->setData(kKindWordRole, QString::fromStdString(ListLineText(engine.kindWord)));
    list->addItem(item);
}

// The URL parts of the lines, which the duplicate rule looks at.
std::vector<std::string> UrlParts(const std::vector<std::string>& lines) {
    std::vector<std::string> urls;
    urls.reserve(lines.size());
    for (const std::string& line : lines) urls.push_back(ParseEngineLine(line).url);
    return urls;
}

}  // namespace

void EngineRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant kind = index.data(kKindRole);
    if (!kind.isValid()) return;
    QString label = EngineKindLabel(static_cast<EngineKind>(kind.toInt()));
    if (static_cast<EngineKind>(kind.toInt()) == EngineKind::Unknown)
        label = QStringLiteral("\"%1\": ").arg(index.data(kKindWordRole).toString()) + label;
    option->text += QStringLiteral("    (") + label + QLatin1Char(')');
}

std::vector<std::string> CManageSitesDlg::Engines() const {
    std::vector<std::string> engines;
    QListWidget* list = EngineList();
    for (int i = 0; i < list->count(); ++i) {
        const QByteArray bytes = list->item(i)->data(kBytesRole).toByteArray();
        engines.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return engines;
}

bool CManageSitesDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    QListWidget* list = EngineList();
    list->setItemDelegate(new EngineRowDelegate(list));
    for (const std::string& line : LoadPingSites(m_sProgramDir)) AddRow(list, line);
    return true;
}

void CManageSitesDlg::OnAdd() {
    CAddEngineDlg dlg(m_sProgramDir, this);
    if (dlg.DoModal() != IDOK) return;
    AddEngine(dlg.m_strUrl, dlg.m_kind);
}

bool CManageSitesDlg::AddEngine(const std::string& url, EngineKind kind) {
    QListWidget* list = EngineList();
    const int existing = FindDuplicateEngine(UrlParts(Engines()), url);
    if (existing >= 0) {
        list->setCurrentRow(existing);
        MessageBox(this,
                   QStringLiteral("The blog search engine ") + QString::fromStdString(url) +
                       QStringLiteral(" already exists in the list."),
                   QStringLiteral("Pingtide"), MsgIcon::Error);
        return false;
    }
    const std::string line = FormatEngineLine(kind, url);
    AddRow(list, line);
    m_edits.push_back({true, line, url});
    return true;
}

void CManageSitesDlg::OnRemove() {
    QListWidget* list = EngineList();
    const QList<QListWidgetItem*> selected = list->selectedItems();
    if (selected.isEmpty() || selected.front()->text().isEmpty()) return;
    const QByteArray bytes = selected.front()->data(kBytesRole).toByteArray();
    const std::string line(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    m_edits.push_back({false, line, ParseEngineLine(line).url});
    delete list->takeItem(list->row(selected.front()));
    list->setCurrentRow(-1);
    list->clearSelection();
}

std::vector<std::string> CManageSitesDlg::ApplyEdits(std::vector<std::string> engines) const {
    for (const Edit& edit : m_edits) {
        if (edit.add) {
            // Another program may have added the same engine meanwhile.
            if (FindDuplicateEngine(UrlParts(engines), edit.url) < 0) engines.push_back(edit.line);
        } else if (auto it = std::find(engines.begin(), engines.end(), edit.line); it != engines.end()) {
            engines.erase(it);
        }
    }
    return engines;
}

void CManageSitesDlg::OnClose() {
    // The dialog's adds and removes go into the list as it stands now, under
    // its lock: what another program wrote while the dialog was open stays.
    // The file is written even without a change.
    std::string why;
    bool saved = false;
    {
        ListLock lock(m_sProgramDir, kPingSitesFile);
        saved = SavePingSites(m_sProgramDir, ApplyEdits(LoadPingSites(m_sProgramDir)), &why);
    }
    if (!saved) {
        // Closing now would throw the user's edits away without a word.
        MessageBox(this, QString::fromStdString(PingSitesNotWrittenMessage(m_sProgramDir, why)),
                   QStringLiteral("Pingtide"), MsgIcon::Error);
        return;
    }
    EndDialog(IDOK);
}

}  // namespace pingtide::gui
