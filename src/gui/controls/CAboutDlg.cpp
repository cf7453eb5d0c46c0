/*
 * Creates the About dialog without a parent; CResizableDlg supplies its behaviour.
 */
#include "gui/controls/CAboutDlg.h"

PINGTIDE_USE_DIALOG_TEMPLATE(100);

namespace pingtide::gui {

CAboutDlg::CAboutDlg() : CResizableDlg(IDD, nullptr) {}

}  // namespace pingtide::gui
