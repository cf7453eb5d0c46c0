// Manage Sites to Ping: the working copy of the ping-site list. Close applies
// the adds and removes made here to pingsites.txt as it stands then; Escape
// and the close box leave the file alone.
#pragma once
#include <string>
#include <vector>

#include "gui/platform/CDialog.h"

class QListWidget;

namespace pingtide::gui {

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

    // Puts an accepted URL into the list unless an entry begins with it
    // (letter case ignored): then that entry is selected and the user told.
    // True when the URL was added.
    bool AddEngine(const std::string& url);

    QListWidget* EngineList() const;
    std::vector<std::string> Engines() const;

    const std::string& ProgramDir() const { return m_sProgramDir; }

private:
    std::string m_sProgramDir;
    struct Edit {
        bool add;         // else a remove
        std::string url;  // the entry's bytes
    };
    std::vector<Edit> m_edits;  // in the order they were made

    // engines with the dialog's edits made to them, in order: a remove takes
    // the first entry with those bytes out, an add appends unless an entry
    // begins with the URL.
    std::vector<std::string> ApplyEdits(std::vector<std::string> engines) const;
};

}  // namespace pingtide::gui
