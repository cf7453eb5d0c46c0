// Add Blog: the address of one blog and its title.
#include "gui/platform/DialogTemplate.h"

PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

PINGTIDE_DIALOG_TEMPLATE(5006){5006,
                               "Add Blog",
                               230,
                               98,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               "MS Sans Serif",
                               8,
                               {
                                   {-1, ControlKind::Static, "Blog URL", 7, 7, 86, 8, SS_LEFT},
                                   {1001, ControlKind::Edit, "", 7, 19, 161, 14, ES_AUTOHSCROLL},
                                   {-1, ControlKind::Static, "Blog Title", 7, 40, 216, 8, SS_LEFT},
                                   {1002, ControlKind::Edit, "", 7, 51, 161, 14, ES_AUTOHSCROLL},
                                   {5014, ControlKind::XPButton, "&Auto-Fill", 173, 50, 50, 16},
                                   {1, ControlKind::XPButton, "OK", 7, 75, 50, 16, BS_DEFPUSHBUTTON},
                                   {2, ControlKind::XPButton, "Cancel", 173, 75, 50, 16},
                               }};

}  // namespace pingtide::res
