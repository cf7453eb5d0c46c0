// The main window's own files compiled in from res/pingtide_main.qrc: the
// animation clip (101), the result pages' picture and the help page.
#pragma once
#include <QString>
#include <string>

#include "core/app/StartUp.h"

namespace pingtide::gui {

// Registers those resources (safe to call again).
void InitMainResources();

inline constexpr const char* kHelpFile = "Pingtide.html";

// ":/res/<name>" for kHelpFile and kGlobeGraphicFile (core/app/StartUp.h).
QString MainResourcePath(const char* fileName);

// Writes the compiled-in file name into dir (made when missing) when dir has
// no such file, or, with replaceWhenDifferent, when dir's copy differs from
// ours. True when dir holds our file (or, without replaceWhenDifferent, any
// file of that name) afterwards.
bool InstallResourceFile(const std::string& dir, const char* name, bool replaceWhenDifferent);

// The help page to open: the installed one (share/pingtide), else a copy of
// ours in the cache folder. The program directory is left alone.
QString HelpPagePath();

}  // namespace pingtide::gui
