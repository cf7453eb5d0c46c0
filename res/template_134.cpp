// Importing URLs: the small busy window of the import (and of the engine test).
#include "gui/platform/DialogTemplate.h"

// Describes a small window with an icon, a text and a Cancel button, whose id 2 is IDCANCEL.
PINGTIDE_USE_CONTROL(XPButton);

namespace pingtide::res {

// Text and icon share a middle line: 17 + 24 / 2 = 29 and 19 + 20 / 2 = 29. SS_CENTERIMAGE centres
// the text in its height.
PINGTIDE_DIALOG_TEMPLATE(134){134,
                              "Importing URLs",
                              270,
                              54,
                              WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFOREGROUND,
                              "MS Sans Serif",
                              8,
                              {
                                  {-1, ControlKind::GroupBox, "Importing URLs", 7, 7, 256, 40},
                                  {-1, ControlKind::Picture, "", 15, 19, 20, 20, SS_ICON, 128},
                                  {1010, ControlKind::Static, "Importing", 44, 17, 154, 24, SS_LEFT | SS_CENTERIMAGE},
                                  {2, ControlKind::XPButton, "Cancel", 205, 20, 50, 14},
                              }};

}  // namespace pingtide::res
