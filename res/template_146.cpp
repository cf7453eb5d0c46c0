// The splash window: the program's picture and nothing else.
#include "gui/platform/DialogTemplate.h"

namespace pingtide::res {

PINGTIDE_DIALOG_TEMPLATE(146){146,
                              "",
                              220,
                              116,
                              WS_POPUP | DS_MODALFRAME | DS_CENTER,
                              "MS Sans Serif",
                              8,
                              {
                                  {-1, ControlKind::Picture, "", 0, 0, 220, 117, SS_BITMAP, 131},
                              }};

}  // namespace pingtide::res
