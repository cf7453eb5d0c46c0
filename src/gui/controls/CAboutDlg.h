// The About dialog (template 100), run modally from the main window's system menu.
#pragma once
#include "gui/controls/CResizableDlg.h"

namespace pingtide::gui {

class CAboutDlg : public CResizableDlg {
    Q_OBJECT
public:
    static constexpr int IDD = 100;

    CAboutDlg();
};

}  // namespace pingtide::gui
