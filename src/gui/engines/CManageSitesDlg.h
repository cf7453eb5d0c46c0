// Manage Sites to Ping: the working copy of the ping-site list, each engine's
// kind shown beside its URL. Close applies the adds and removes made here to
// pingsites.txt as it stands then; Escape and the close box leave the file alone.
#pragma once
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "core/app/EngineList.h"
#include "gui/platform/CDialog.h"

class QListWidget;

namespace pingtide::gui {

// Draws an engine's row as its URL with its kind beside it; the row's text
// stays the URL.
class EngineRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Public so that what a row shows can be read without painting it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

class CManageSitesDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 133;
    static constexpr int IDC_ENGINES = 5009;
    static constexpr int IDC_ADD = 5010;
    static constexpr int IDC_REMOVE = 5011;
    static constexpr int IDC_CLOSE = 3;

    // programDir: where pingsites.txt is.
    explicit CManageSitesDlg(std::string programDir, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    void OnAdd();
    void OnRemove();
    void OnClose();

    // Puts an accepted engine into the list (its URL alone for XML-RPC, else
    // "KIND URL") unless an entry's URL begins with the URL (letter case
    // ignored): then that entry is selected and the user told. True when the
    // engine was added.
    bool AddEngine(const std::string& url, EngineKind kind = EngineKind::XmlRpc);

    QListWidget* EngineList() const;
    std::vector<std::string> Engines() const;

    const std::string& ProgramDir() const { return m_sProgramDir; }

private:
    std::string m_sProgramDir;
    struct Edit {
        bool add;          // else a remove
        std::string line;  // the entry's bytes
        std::string url;   // its URL part
    };
    std::vector<Edit> m_edits;  // in the order they were made

    // engines with the dialog's edits made to them, in order: a remove takes
    // the first entry with those bytes out, an add appends unless an entry's
    // URL begins with the URL.
    std::vector<std::string> ApplyEdits(std::vector<std::string> engines) const;
};

}  // namespace pingtide::gui
