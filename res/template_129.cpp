// The progress window of a ping run.
#include "gui/platform/DialogTemplate.h"

// Describes a window with two progress bars, 1049 for the current share and 1012 for the total,
// above a Cancel button. Texts 1001, 1002 and 1004 start empty; the rows with id -1 share it, so
// an id cannot tell them apart.
PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

PINGTIDE_DIALOG_TEMPLATE(129){
    // Text 1004 ends at 45 + 135 = 180, short of Cancel at 194; a wider text would run under the
    // button.
    129,
    "Pinging Blogs to XML RPC Directories",
    238,
    87,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
    "MS Sans Serif",
    8,
    {
        {-1, ControlKind::GroupBox, "Sending", 7, 0, 193, 33},
        {1001, ControlKind::Static, "", 13, 9, 183, 9, SS_LEFTNOWORDWRAP},
        {1003, ControlKind::Static, "To:", 14, 22, 12, 8, SS_LEFT},
        {1002, ControlKind::Static, "", 29, 22, 166, 8, SS_LEFTNOWORDWRAP},
        {1073, ControlKind::Animation, "Animate1", 204, 7, 32, 22, ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY},
        {1048, ControlKind::Animation, "Animate1", 6, 38, 33, 24, ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY},
        {1049, ControlKind::ProgressBar, "Progress1", 42, 39, 149, 8},
        {-1, ControlKind::Static, "Current %", 195, 39, 30, 8, SS_LEFT},
        {1012, ControlKind::ProgressBar, "Progress1", 43, 52, 148, 12},
        {-1, ControlKind::Static, "Total %", 195, 54, 23, 8, SS_LEFT},
        {1004, ControlKind::Static, "", 45, 67, 135, 17, SS_LEFT},
        {1013, ControlKind::XPButton, "&Cancel", 194, 68, 37, 16},
    }};

}  // namespace pingtide::res
