// The main window's own files compiled in from res/pingtide_main.qrc: the
// animation clip (101), the result pages' picture and the help page.
#pragma once
#include <QString>

namespace pingtide::gui {

// Registers those resources (safe to call again).
void InitMainResources();

inline constexpr const char* kGlobeGraphicFile = "globegraphic.gif";
inline constexpr const char* kHelpFile = "Pingtide.html";

// ":/res/<name>" for the two files above.
QString MainResourcePath(const char* fileName);

}  // namespace pingtide::gui
