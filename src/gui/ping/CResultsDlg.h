// The results window (template 135): one row per result page of the run,
// the selected page shown below, Next and Previous to step through them. OK
// deletes the pages, their folder and the failure log; Escape keeps them.
#pragma once
#include <QString>
#include <string>

#include "gui/platform/CDialog.h"

class QTextBrowser;
class QTreeWidget;

namespace pingtide::gui {

class CLinkLabel;

class CResultsDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 135;
    static constexpr int IDC_PAGELIST = 5009;
    static constexpr int IDC_BROWSER = 1046;
    static constexpr int IDC_ENGINE = 1002;
    static constexpr int IDC_NEXT = 1070;
    static constexpr int IDC_PREVIOUS = 1071;
    static constexpr int IDC_NEWSCOUNT = 1003;

    // Columns of the page list.
    static constexpr int kColWebUrl = 0;
    static constexpr int kColEngine = 1;
    static constexpr int kColLocalFile = 2;

    // programDir: where the run's result pages are.
    explicit CResultsDlg(std::string programDir, QWidget* parent = nullptr);

    const std::string& ProgramDir() const { return m_sProgramDir; }

    // A line above the list, such as "2 of 12 blogs have news"; empty by default.
    void SetNewsCount(const QString& text);
    QString NewsCount() const;

    bool OnInitDialog() override;
    void OnOK() override;

    void FillPageList();
    int GetSelectedRow() const;
    void ShowPage(int row);
    void OnNext();
    void OnPrevious();
    void OnPageListItemChanged();

    QTreeWidget* PageList() const;
    QTextBrowser* Browser() const;
    CLinkLabel* EngineLabel() const;

private:
    void Navigate(const QString& path);
    void SelectRow(int row);

    std::string m_sProgramDir;
};

}  // namespace pingtide::gui
