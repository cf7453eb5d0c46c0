// Manage Sites to Ping: the list of engine URLs with Add, Remove and Close.
#include "gui/platform/DialogTemplate.h"

// Describes a list box framed by a group box, with the buttons in a row below. Close has id 3, so
// it is neither IDOK (1) nor IDCANCEL (2).
PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

PINGTIDE_DIALOG_TEMPLATE(133){
    // The list ends at 43 + 131 = 174, inside the frame that ends at 30 + 152 = 182.
    133,
    "Manage Sites to Ping",
    293,
    214,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    "MS Sans Serif",
    8,
    {
        {-1, ControlKind::Picture, "", 7, 7, 20, 20, SS_ICON, 129},
        {-1, ControlKind::Static, "Manage the list of blog search engines to ping.", 37, 13, 241, 9, SS_LEFT},
        {-1, ControlKind::GroupBox, "XML-RPC URLs", 7, 30, 279, 152},
        {5009, ControlKind::ListBox, "", 15, 43, 262, 131,
         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_VSCROLL | WS_HSCROLL},
        {5010, ControlKind::XPButton, "&Add", 7, 191, 50, 16},
        {5011, ControlKind::XPButton, "&Remove", 63, 191, 50, 16},
        {3, ControlKind::XPButton, "&Close", 236, 191, 50, 16},
    }};

}  // namespace pingtide::res
