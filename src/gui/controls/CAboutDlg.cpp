#include "gui/controls/CAboutDlg.h"

PINGTIDE_USE_DIALOG_TEMPLATE(100);

namespace pingtide::gui {

CAboutDlg::CAboutDlg() : CResizableDlg(100, nullptr) {}

}  // namespace pingtide::gui
