// Check for Upgrade: asks before the vendor's web site is contacted.
#include "gui/platform/DialogTemplate.h"

namespace pingtide::res {

PINGTIDE_DIALOG_TEMPLATE(163){
    163,
    "Check for Upgrade",
    200,
    58,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    "MS Sans Serif",
    8,
    {
        {-1, ControlKind::Static, "Would you like to check for an upgrade of this software?", 7, 10, 186, 18, SS_LEFT},
        {1, ControlKind::Button, "&OK", 40, 37, 50, 14, BS_DEFPUSHBUTTON},
        {2, ControlKind::Button, "&Close", 110, 37, 50, 14},
    }};

}  // namespace pingtide::res
