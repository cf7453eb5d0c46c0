// The small window that says what the upgrade check or installation is doing.
#include "gui/platform/DialogTemplate.h"

namespace pingtide::res {

PINGTIDE_DIALOG_TEMPLATE(164){
    164,
    "Checking for any upgrades ..",
    186,
    30,
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER,
    "MS Sans Serif",
    8,
    {
        {1051, ControlKind::Static, "Checking for new upgrades of the software ..", 7, 11, 172, 8, SS_CENTER},
    }};

}  // namespace pingtide::res
