// Asks for a user name and a password when the vendor's web site wants them.
#include "gui/platform/DialogTemplate.h"

namespace pingtide::res {

// "&User name:" and "&Password:" each stand right before their Edit, because Windows passes a
// label's Alt key on to the next control. Static 1001 starts empty, with an id so that code can
// fill it. Ids 1 and 2 are Windows' IDOK and IDCANCEL.
PINGTIDE_DIALOG_TEMPLATE(165){
    165,
    "Enter Network Password",
    220,
    100,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    "MS Sans Serif",
    8,
    {
        {-1, ControlKind::Static, "The web site asks for a user name and a password:", 7, 7, 206, 8, SS_LEFT},
        {1001, ControlKind::Static, "", 7, 18, 206, 8, SS_LEFTNOWORDWRAP},
        {-1, ControlKind::Static, "&User name:", 7, 36, 50, 8, SS_LEFT},
        {1002, ControlKind::Edit, "", 60, 34, 153, 12, ES_AUTOHSCROLL},
        {-1, ControlKind::Static, "&Password:", 7, 54, 50, 8, SS_LEFT},
        {1003, ControlKind::Edit, "", 60, 52, 153, 12, ES_AUTOHSCROLL},
        {1, ControlKind::Button, "OK", 107, 79, 50, 14, BS_DEFPUSHBUTTON},
        {2, ControlKind::Button, "Cancel", 163, 79, 50, 14},
    }};

}  // namespace pingtide::res
