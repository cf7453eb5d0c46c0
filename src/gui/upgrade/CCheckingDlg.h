// The small modeless window that shows what the upgrade is doing (template 164).
#pragma once
#include "gui/platform/CDialog.h"

namespace pingtide::gui {

class CCheckingDlg : public CDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 164;
    static constexpr int IDC_LABEL = 1051;

    explicit CCheckingDlg(QWidget* parent = nullptr);
};

}  // namespace pingtide::gui
