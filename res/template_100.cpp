// About Pingtide.
#include "gui/platform/DialogTemplate.h"
#include "core/Version.h"

namespace pingtide::res {

// Lays out a fixed window as plain data: caption, size, window styles and font, then one row per
// control with its id, kind, text, position, size, style and, for the picture, icon number.
PINGTIDE_DIALOG_TEMPLATE(100){
    100,
    "About Pingtide",
    235,
    55,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    "MS Sans Serif",
    8,
    {
        {-1, ControlKind::Picture, "", 13, 16, 20, 20, SS_ICON, 128},
        {-1, ControlKind::Static, "Pingtide Version " PINGTIDE_VERSION, 42, 18, 119, 8, SS_LEFT},
        {-1, ControlKind::Static, "Tells the search engines about your blogs.", 42, 27, 119, 8, SS_LEFT},
        {1, ControlKind::Button, "OK", 178, 7, 50, 14, BS_DEFPUSHBUTTON},
    }};

}  // namespace pingtide::res
