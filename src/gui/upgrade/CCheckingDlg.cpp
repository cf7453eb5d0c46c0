/*
 * Builds the checking window from template 164 and adds no behaviour.
 */
#include "gui/upgrade/CCheckingDlg.h"

PINGTIDE_USE_DIALOG_TEMPLATE(164);

namespace pingtide::gui {

CCheckingDlg::CCheckingDlg(QWidget* parent) : CDialog(IDD, parent) {}

}  // namespace pingtide::gui
