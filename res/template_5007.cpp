// Add Blog Search Engine: one engine's kind and URL, tested before it is accepted.
#include "gui/platform/DialogTemplate.h"

// For the "Help" link, control 1005.
PINGTIDE_USE_CONTROL(HyperLink);
// For OK, Test and Cancel.
PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

// "&Kind" comes right before combo box 1006, so that Alt+K leads there. Group box 1007 has an id
// of its own, unlike the -1 label, so code can reach its caption. It spans 25 to 65 and encloses
// the URL edit (40 to 54) and the link. Test has id 3, apart from IDOK (1) and IDCANCEL (2).
PINGTIDE_DIALOG_TEMPLATE(5007){5007,
                               "Add Blog Search Engine (XML-RPC)",
                               230,
                               101,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                               "MS Sans Serif",
                               8,
                               {
                                   {-1, ControlKind::Static, "&Kind", 7, 9, 30, 8, SS_LEFT},
                                   {1006, ControlKind::ComboBox, "", 40, 7, 134, 12},
                                   {1007, ControlKind::GroupBox, "XML-RPC URL", 7, 25, 216, 40},
                                   {1001, ControlKind::Edit, "", 13, 40, 161, 14, ES_AUTOHSCROLL},
                                   {1005, ControlKind::HyperLink, "Help", 180, 43, 16, 8, SS_LEFT},
                                   {1, ControlKind::XPButton, "OK", 7, 78, 50, 16, BS_DEFPUSHBUTTON},
                                   {3, ControlKind::XPButton, "&Test", 63, 78, 50, 16},
                                   {2, ControlKind::XPButton, "Cancel", 173, 78, 50, 16},
                               }};

}  // namespace pingtide::res
