// What both programs do before their first command: find the program
// directory and put in it what the lists and the result pages need.
#pragma once
#include <string>

namespace pingtide {

// The picture the result pages show, from the program directory.
inline constexpr const char* kGlobeGraphicFile = "globegraphic.gif";

// Location(Folder::Program), with the default engine list written there when
// it has none and the installed result-page picture copied there when it is
// missing. Returns the program directory.
std::string PrepareProgramDir();

}  // namespace pingtide
