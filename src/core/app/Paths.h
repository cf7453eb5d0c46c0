// Where things live: the one place that knows the program directory and the
// user's configuration, cache and data folders.
#pragma once
#include <string>

namespace pingtide {

enum class Folder {
    Program,  // the data files (the lists, the result pages, the history)
    Config,   // $XDG_CONFIG_HOME/Pingtide (~/.config/Pingtide): the settings files
    Cache,    // $XDG_CACHE_HOME/pingtide (~/.cache/pingtide): downloaded pages
    Data,     // $XDG_DATA_HOME/pingtide (~/.local/share/pingtide): an installed program's data
};

// Beside an executable, this file makes its folder a portable folder: the
// data lives there. The build writes one into the build tree.
inline constexpr const char* kPortableMarkerFile = "pingtide.portable";

// The folder's path, never with a trailing '/'. An XDG_*_HOME counts only
// when it is an absolute path; else the folder is under the home folder
// ($HOME, or the user's entry in the password database without it).
// Program: PINGTIDE_HOME if set; else the executable's folder when it holds
// the portable marker; else the Data folder. Only Program is made when
// missing (the first write there works at once); the others are made by
// whoever writes there first.
std::string Location(Folder folder);

// The Program choice for an executable in exeFolder ("" when not known).
std::string ProgramLocation(const std::string& exeFolder);

}  // namespace pingtide
