// Where Pingtide keeps its data files.
#pragma once
#include <string>

namespace pingtide {

// PINGTIDE_HOME if set; else the executable's folder when the user can write
// there; else $XDG_DATA_HOME/pingtide (created). Never has a trailing '/'.
std::string FindProgramDir();

// dir + "/" + name (name alone when dir is empty).
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace pingtide
