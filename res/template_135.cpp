// The results window of a ping run.
#include "gui/platform/DialogTemplate.h"

// Describes a list of results above a browser pane, with buttons to step back and forth. Ids hold
// only within one template: 5009 is a list view here but a list box in template 133.
PINGTIDE_USE_CONTROL(LinkLabel);
PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

PINGTIDE_DIALOG_TEMPLATE(135){
    // OK keeps id 1, which is IDOK; window_bench closes the results window through that id.
    135,
    "Submission Complete!",
    471,
    330,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
    "MS Sans Serif",
    8,
    {
        {-1, ControlKind::Static, "Select a URL to view results", 8, 4, 152, 8, SS_LEFT},
        {1003, ControlKind::Static, "", 164, 4, 300, 8, SS_RIGHT},
        {5009, ControlKind::ListView, "", 7, 13, 457, 93, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS},
        {1046, ControlKind::Browser, "", 7, 109, 457, 199},
        {1002, ControlKind::LinkLabel, "Pingtide", 7, 311, 92, 10, SS_LEFT},
        {1071, ControlKind::XPButton, "&Previous", 183, 310, 50, 16},
        {1070, ControlKind::XPButton, "&Next", 238, 310, 50, 16},
        {1, ControlKind::XPButton, "&OK", 414, 310, 50, 16},
    }};

}  // namespace pingtide::res
