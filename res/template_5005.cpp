// The main window: the blog list and the program's commands.
#include "gui/platform/DialogTemplate.h"

// Goes with control 1003 below, the one HyperLink of this window; the templates that place
// standard controls alone have no such line.
PINGTIDE_USE_CONTROL(HyperLink);
PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

// Ping All carries BS_DEFPUSHBUTTON although its id is 5007 and not IDOK (1); Quit has IDCANCEL
// (2). Upgrade is hidden at first but keeps its place in the bottom row, whose first four buttons
// step by 56 units: 7, 63, 119, 175.
PINGTIDE_DIALOG_TEMPLATE(5005){
    // The same number as in the macro's argument. Button "Edit Engines" is 5005 too, which is no
    // clash: control ids and template numbers are separate.
    5005,
    "Pingtide",
    411,
    240,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_CENTER,
    "MS Sans Serif",
    8,
    {
        {1001, ControlKind::GroupBox, "Blogs to Ping", 7, 7, 397, 195},
        {-1, ControlKind::Picture, "", 19, 17, 21, 20, SS_ICON, 128},
        {1002, ControlKind::Static,
         "Add your blogs below. Click the Ping Now button to submit your blog to the search engines.", 46, 23, 288, 8,
         SS_LEFT},
        {5009, ControlKind::ListView, "List1", 19, 40, 374, 135, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
        {5010, ControlKind::XPButton, "&Add", 19, 180, 50, 16},
        {5011, ControlKind::XPButton, "&Remove", 74, 180, 50, 16},
        {1003, ControlKind::HyperLink, "Submit your RSS feeds with Feedcourier", 162, 178, 229, 8, SS_RIGHT},
        {5012, ControlKind::CheckBox, "Only blogs with &news", 7, 205, 120, 10},
        {5007, ControlKind::XPButton, "&Ping All", 7, 217, 50, 16, BS_DEFPUSHBUTTON},
        {5005, ControlKind::XPButton, "&Edit Engines", 63, 217, 50, 16},
        {5006, ControlKind::XPButton, "&Import", 119, 217, 50, 16},
        {1019, ControlKind::XPButton, "&Upgrade", 175, 217, 50, 16, WS_HIDDEN},
        {5004, ControlKind::XPButton, "&Help", 290, 217, 50, 16},
        {2, ControlKind::XPButton, "&Quit", 348, 217, 50, 16},
    }};

}  // namespace pingtide::res
