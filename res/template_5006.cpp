// Add Blog: the address of one blog, its title, its feed and its IndexNow key.
#include "gui/platform/DialogTemplate.h"

// Needed for Auto-Fill, OK and Cancel below, which are XPButton controls.
PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

// Edits 1001 to 1004 hold URL, title, feed and IndexNow key, 32 units apart (19, 51, 83, 115).
// Auto-Fill is 16 high beside an edit of 14, so it starts one unit higher and both have their
// middle at 58. The labels share id -1 and cannot be told apart by id. A key location has no box
// here; the command line's blogs set can give one.
PINGTIDE_DIALOG_TEMPLATE(5006){5006,
                               "Add Blog",
                               230,
                               162,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               "MS Sans Serif",
                               8,
                               {
                                   {-1, ControlKind::Static, "Blog URL", 7, 7, 86, 8, SS_LEFT},
                                   {1001, ControlKind::Edit, "", 7, 19, 161, 14, ES_AUTOHSCROLL},
                                   {-1, ControlKind::Static, "Blog Title", 7, 40, 216, 8, SS_LEFT},
                                   {1002, ControlKind::Edit, "", 7, 51, 161, 14, ES_AUTOHSCROLL},
                                   {5014, ControlKind::XPButton, "&Auto-Fill", 173, 50, 50, 16},
                                   {-1, ControlKind::Static, "Feed", 7, 72, 216, 8, SS_LEFT},
                                   {1003, ControlKind::Edit, "", 7, 83, 161, 14, ES_AUTOHSCROLL},
                                   {-1, ControlKind::Static, "IndexNow key", 7, 104, 216, 8, SS_LEFT},
                                   {1004, ControlKind::Edit, "", 7, 115, 161, 14, ES_AUTOHSCROLL},
                                   {1, ControlKind::XPButton, "OK", 7, 139, 50, 16, BS_DEFPUSHBUTTON},
                                   {2, ControlKind::XPButton, "Cancel", 173, 139, 50, 16},
                               }};

}  // namespace pingtide::res
